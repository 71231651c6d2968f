// What the settings page says under a hotkey recorder about the hotkey as it works now, from the
// native side's status of it (the desktop may bind another key than the setting's, or none).
import type { HotkeyStatus } from '$lib/types';

// Where the key the desktop binds is changed.
const PLACES: Record<HotkeyStatus['settings'], string> = {
	kde: '在系统设置 → 快捷键 → Fennick 中',
	desktop: '在桌面的快捷键设置中',
	program: '在这里'
};

/** The line under the recorder, or null when the hotkey works as set. */
export function hotkeyNote(status: HotkeyStatus | undefined): string | null {
	if (!status) return null;
	const place = PLACES[status.settings];
	switch (status.note) {
		case 'pending':
			return '正在等待桌面绑定这个快捷键。';
		case 'desktop_key':
			return `桌面为它绑定的是 ${status.key}；可${place}更改。`;
		case 'focus_only':
			return '由 X11 按键抓取提供：只在 X11 窗口有焦点时有效。';
		case 'taken':
			return status.settings === 'kde'
				? `${status.text} 已被其他程序的全局快捷键占用。请${place}为它设置按键，或在这里换一个按键（重启 Fennick 后生效）。`
				: `${status.text} 已被其他程序占用。请换一个按键，重启 Fennick 后生效。`;
		case 'no_key':
			return `桌面没有为它设置按键；请${place}设置。`;
		case 'not_tried':
			return '没有注册：前一个快捷键未能注册。';
		case 'desktop_gone':
			return '桌面的快捷键服务已退出；它回来后会重新绑定。';
		case 'refused':
			return `未能注册：${status.reason}`;
		default:
			return null;
	}
}

/**
 * The hotkey the recorder shows: the desktop's own key where it binds another one of the same
 * Ctrl+Alt form, else the setting.
 */
export function shownHotkey(setting: string, status: HotkeyStatus | undefined): string {
	if (status?.note !== 'desktop_key') return setting;
	const parts = status.key.split('+').map((part) => part.trim().toLowerCase());
	return parts.length === 3 && ['ctrl', 'control'].includes(parts[0]) && parts[1] === 'alt' ? status.key : setting;
}
