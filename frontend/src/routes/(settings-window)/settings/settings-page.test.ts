import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { tick } from 'svelte';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, fake, reset } from '$lib/testing/fake-bridge';
import { processor, processorOf, settings } from '$lib/testing/fixtures';
import type { AppSettings, HotkeyStatus } from '$lib/types';
import Framed from '$lib/testing/Framed.svelte';
import Page from './+page.svelte';

vi.mock('$lib/bridge', async (real) => (await import('$lib/testing/fake-bridge')).bridgeModule(real));

const b = fake.bridge;
const el = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const headerStatus = () => document.querySelector('.header-status')!.textContent;
const keyChip = (id: string) => el(id).querySelector('.key-chip.primary')!.textContent;

async function mount(stored: AppSettings = settings()) {
	b.getSettings.mockResolvedValue(stored);
	render(Framed, { page: Page });
	await waitFor(() => expect(document.querySelector('.settings-form')).not.toBeNull());
	await tick();
}

function lastSaved(): AppSettings {
	return b.saveSettings.mock.calls.at(-1)![0] as AppSettings;
}

async function save() {
	b.saveSettings.mockResolvedValue(null);
	await fireEvent.click(screen.getByRole('button', { name: '保存' }));
	await waitFor(() => expect(headerStatus()).not.toBe('保存中...'));
}

function press(id: string, key: string, code = '') {
	const event = new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true });
	el(id).dispatchEvent(event);
	return event;
}

beforeEach(() => {
	reset();
});

describe('loading', () => {
	it('shows the loading line, then the form with the stored values', async () => {
		const answer = deferred<AppSettings>();
		b.getSettings.mockReturnValue(answer.promise);
		render(Framed, { page: Page });
		expect(document.querySelector('.loading-status')!.textContent).toBe('加载中...');
		expect(b.fitSettingsWindow).toHaveBeenCalled();
		expect(b.listenNavigate).toHaveBeenCalled();
		answer.resolve(settings({ tags: ['a', 'b c'] }));
		await waitFor(() => expect(headerStatus()).toBe('准备就绪'));
		expect(el<HTMLTextAreaElement>('tags').value).toBe('a, b c');
		expect(el<HTMLSelectElement>('processor-editor').value).toBe('thought_card');
		expect(el<HTMLTextAreaElement>('processor-prompt').value).toBe('prompt of thought_card');
		expect(el<HTMLSelectElement>('model').options[0].text).toBe('DeepSeek V4 Flash（默认，轻量快速）');
	});

	it('stays on the loading line with the error text', async () => {
		b.getSettings.mockRejectedValue('cannot parse /c/settings.json');
		render(Framed, { page: Page });
		await waitFor(() => expect(document.querySelector('.loading-status')!.textContent).toBe('cannot parse /c/settings.json'));
		expect(document.querySelector('.settings-form')).toBeNull();
	});

	it('offers a custom entry for an unlisted model and keeps it on save', async () => {
		const s = settings();
		s.ai.model = 'my-model';
		await mount(s);
		const select = el<HTMLSelectElement>('model');
		expect(select.options[0].text).toBe('自定义：my-model（当前配置）');
		expect(select.value).toBe('my-model');
		b.getSettings.mockResolvedValue(settings());
		await save();
		expect(lastSaved().ai.model).toBe('my-model');
	});

	it('shows no processor section rows without editable processors', async () => {
		const s = settings();
		s.processors.items = s.processors.items.slice(0, 2);
		await mount(s);
		expect(document.querySelector('.muted')!.textContent).toBe('暂无可编辑的处理器');
		expect(el('processor-editor')).toBeNull();
	});
});

describe('hotkey recorders', () => {
	it.each([
		['Shift', 'ShiftLeft', null],
		['Control', 'ControlLeft', null],
		['Alt', 'AltLeft', null],
		[' ', 'Space', null],
		['!', 'Digit1', 'Ctrl+Alt+1'],
		['5', 'Numpad5', 'Ctrl+Alt+Num5'],
		['k', 'KeyK', 'Ctrl+Alt+K'],
		['F5', 'F5', 'Ctrl+Alt+F5'],
		['Tab', 'Tab', 'Ctrl+Alt+Tab']
	])('key %j (code %j) records %j', async (key, code, hotkey) => {
		await mount();
		await fireEvent.click(el('show-capture'));
		expect(headerStatus()).toBe('请按下第三个键');
		expect(keyChip('show-capture')).toBe('按键...');
		const event = press('show-capture', key, code);
		await tick();
		expect(event.defaultPrevented).toBe(true);
		if (hotkey === null) {
			expect(headerStatus()).toBe('请按一个非 Ctrl / Alt / Shift / 空格 的按键');
			expect(el('show-capture').classList.contains('recording')).toBe(true);
		} else {
			expect(headerStatus()).toBe(`已设置快捷键：${hotkey}`);
			expect(el('show-capture').classList.contains('recording')).toBe(false);
			expect(keyChip('show-capture')).toBe(hotkey.slice('Ctrl+Alt+'.length));
		}
	});

	it('records on a focused recorder that was never clicked', async () => {
		await mount();
		press('append-clipboard', 'b', 'KeyB');
		await tick();
		b.getSettings.mockResolvedValue(settings());
		await save();
		expect(lastSaved().hotkeys.quick_append_clipboard).toBe('Ctrl+Alt+B');
	});

	it.each([
		['Ctrl+Shift+K', 'Shift', 'Ctrl+Alt+J'],
		['ctrl+alt+f5', 'f5', 'Ctrl+Alt+F5'],
		['', 'J', 'Ctrl+Alt+J'],
		['Ctrl+Alt', 'J', 'Ctrl+Alt+J']
	])('stored %j shows %j and is saved as %j', async (stored, chip, saved) => {
		const s = settings();
		s.hotkeys.show_capture = stored;
		await mount(s);
		expect(keyChip('show-capture')).toBe(chip);
		b.getSettings.mockResolvedValue(settings());
		await save();
		expect(lastSaved().hotkeys.show_capture).toBe(saved);
	});
});

describe('hotkeys as they work now', () => {
	const status = (fields: Partial<HotkeyStatus>): HotkeyStatus => ({
		name: 'show_capture',
		text: 'Ctrl+Alt+J',
		service: 'desktop',
		key: 'Ctrl+Alt+J',
		note: '',
		settings: 'kde',
		reason: '',
		...fields
	});
	const note = (id: string) => document.getElementById(`${id}-note`)?.textContent ?? null;

	it.each([
		['works as set', status({}), 'J', null],
		[
			'the desktop binds its own key',
			status({ key: 'Ctrl+Alt+K', note: 'desktop_key' }),
			'K',
			'桌面为它绑定的是 Ctrl+Alt+K；可在系统设置 → 快捷键 → Fennick 中更改。'
		],
		[
			'the desktop binds a key of another form',
			status({ key: 'Meta+Shift+K', note: 'desktop_key', settings: 'desktop' }),
			'J',
			'桌面为它绑定的是 Meta+Shift+K；可在桌面的快捷键设置中更改。'
		],
		[
			'another program holds it on KDE',
			status({ service: 'none', key: '', note: 'taken' }),
			'J',
			'Ctrl+Alt+J 已被其他程序的全局快捷键占用。请在系统设置 → 快捷键 → Fennick 中为它设置按键，或在这里换一个按键（重启 Fennick 后生效）。'
		],
		[
			'another program holds it on X11',
			status({ service: 'none', key: '', note: 'taken', settings: 'program' }),
			'J',
			'Ctrl+Alt+J 已被其他程序占用。请换一个按键，重启 Fennick 后生效。'
		],
		[
			'the desktop holds no key for it',
			status({ service: 'none', key: '', note: 'no_key' }),
			'J',
			'桌面没有为它设置按键；请在系统设置 → 快捷键 → Fennick 中设置。'
		],
		[
			'the portal left',
			status({ service: 'none', key: '', note: 'desktop_gone' }),
			'J',
			'桌面的快捷键服务已退出；它回来后会重新绑定。'
		],
		[
			'a key grab under Wayland',
			status({ service: 'key_grab', note: 'focus_only', settings: 'program' }),
			'J',
			'由 X11 按键抓取提供：只在 X11 窗口有焦点时有效。'
		],
		[
			'any other refusal',
			status({ service: 'none', key: '', note: 'refused', reason: 'hotkey Ctrl+Alt+J has no key on this keyboard' }),
			'J',
			'未能注册：hotkey Ctrl+Alt+J has no key on this keyboard'
		]
	])('%s: the key chip and the note', async (_name, now, chip, text) => {
		b.getHotkeyStatus.mockResolvedValue([now]);
		await mount();
		await waitFor(() => expect(b.getHotkeyStatus).toHaveBeenCalled());
		await tick();
		expect(keyChip('show-capture')).toBe(chip);
		expect(note('show-capture')).toBe(text);
		expect(el('show-capture').getAttribute('aria-describedby')).toBe(text ? 'show-capture-note' : null);
		expect(note('append-clipboard')).toBeNull();
	});

	it('stores the setting, never the desktop\'s key, and drops the note once another key is recorded', async () => {
		b.getHotkeyStatus.mockResolvedValue([status({ key: 'Ctrl+Alt+K', note: 'desktop_key' })]);
		await mount();
		await waitFor(() => expect(keyChip('show-capture')).toBe('K'));
		b.getSettings.mockResolvedValue(settings());
		await save();
		expect(lastSaved().hotkeys.show_capture).toBe('Ctrl+Alt+J');
		press('show-capture', 'n', 'KeyN');
		await tick();
		expect(keyChip('show-capture')).toBe('N');
		expect(note('show-capture')).toBeNull();
	});

	it('shows the form without notes when the status cannot be read', async () => {
		b.getHotkeyStatus.mockRejectedValue('hotkey.status not allowed on window main');
		await mount();
		expect(keyChip('show-capture')).toBe('J');
		expect(note('show-capture')).toBeNull();
	});
});

describe('saving', () => {
	it('merges the page fields into a record read anew', async () => {
		await mount();
		await fireEvent.input(el('save-dir'), { target: { value: '/new/dir' } });
		await fireEvent.input(el('tags'), { target: { value: '甲，乙,, #丙 ,' } });
		await fireEvent.input(el('api-key'), { target: { value: '  sk-1  ' } });
		const fresh = settings();
		fresh.ai.prompts.push({ id: 'other', name: 'O', description: null, body: '' });
		processorOf(fresh, 'thought_card').prompt = 'changed elsewhere';
		b.getSettings.mockResolvedValue(fresh);
		await save();
		expect(headerStatus()).toBe('已保存');
		const stored = lastSaved();
		expect(stored.save_dir).toBe('/new/dir');
		expect(stored.tags).toEqual(['甲，乙', '丙']);
		expect(stored.ai.api_key).toBe('sk-1');
		expect(stored.ai.prompts).toHaveLength(2);
		expect(processorOf(stored, 'thought_card').prompt).toBe('changed elsewhere');
		expect(el<HTMLTextAreaElement>('tags').value).toBe('甲，乙, 丙');
		expect(el<HTMLInputElement>('api-key').value).toBe('sk-1');
		expect(el<HTMLTextAreaElement>('processor-prompt').value).toBe('changed elsewhere');
	});

	it('stores null for a blank key', async () => {
		const s = settings();
		s.ai.api_key = 'old';
		await mount(s);
		await fireEvent.input(el('api-key'), { target: { value: '   ' } });
		b.getSettings.mockResolvedValue(settings());
		await save();
		expect(lastSaved().ai.api_key).toBeNull();
	});

	it('stores edited processors, normalising a default that was disabled', async () => {
		const s = settings();
		s.processors.default_manual_processor_id = 'thought_card';
		await mount(s);
		await fireEvent.click(el('processor-enabled'));
		await fireEvent.input(el('processor-prompt'), { target: { value: 'new prompt' } });
		expect([...el<HTMLSelectElement>('default-manual-processor').options].map((o) => o.value)).toEqual([
			'auto',
			'none',
			'method_summary'
		]);
		b.getSettings.mockResolvedValue(settings());
		await save();
		const stored = lastSaved();
		expect(stored.processors.default_manual_processor_id).toBe('auto');
		expect(processorOf(stored, 'thought_card')).toMatchObject({ enabled: false, prompt: 'new prompt' });
	});

	it('keeps the prompt text of a processor when another is chosen', async () => {
		await mount();
		await fireEvent.input(el('processor-prompt'), { target: { value: 'edited first' } });
		await fireEvent.change(el('processor-editor'), { target: { value: 'method_summary' } });
		expect(el<HTMLTextAreaElement>('processor-prompt').value).toBe('prompt of method_summary');
		b.getSettings.mockResolvedValue(settings());
		await save();
		expect(processorOf(lastSaved(), 'thought_card').prompt).toBe('edited first');
	});

	it('keeps every edit after a failed save and sends them again', async () => {
		await mount();
		await fireEvent.input(el('save-dir'), { target: { value: '/again' } });
		b.getSettings.mockResolvedValue(settings());
		b.saveSettings.mockRejectedValueOnce('cannot write /c/settings.json');
		await fireEvent.click(screen.getByRole('button', { name: '保存' }));
		await waitFor(() => expect(headerStatus()).toBe('cannot write /c/settings.json'));
		expect(el<HTMLInputElement>('save-dir').value).toBe('/again');
		await save();
		expect(lastSaved().save_dir).toBe('/again');
	});

	it('stores nothing when the fresh read fails, and never runs two saves at once', async () => {
		await mount();
		const fresh = deferred<AppSettings>();
		b.getSettings.mockReturnValue(fresh.promise);
		const button = screen.getByRole('button', { name: '保存' }) as HTMLButtonElement;
		await fireEvent.click(button);
		expect(button.disabled).toBe(true);
		expect(button.textContent).toBe('保存中...');
		await fireEvent.click(button);
		expect(b.getSettings).toHaveBeenCalledTimes(2);
		fresh.reject('cannot read /c/settings.json');
		await waitFor(() => expect(headerStatus()).toBe('cannot read /c/settings.json'));
		expect(b.saveSettings).not.toHaveBeenCalled();
	});

	it('names the panel for assistive technology', async () => {
		await mount();
		expect(screen.getByRole('region', { name: '设置' }).classList).toContain('settings-panel');
	});

	it('closes the window from the close link without navigating', async () => {
		await mount();
		const click = new MouseEvent('click', { bubbles: true, cancelable: true });
		screen.getByRole('link', { name: '关闭设置' }).dispatchEvent(click);
		expect(click.defaultPrevented).toBe(true);
		expect(b.closeSettings).toHaveBeenCalledOnce();
	});
});

describe('active prompt', () => {
	it('shows nothing for an unknown id and saves the first fresh prompt', async () => {
		const s = settings();
		s.ai.active_prompt_id = 'gone';
		s.processors.items.push(processor('x'));
		await mount(s);
		expect(el<HTMLSelectElement>('active-prompt').selectedIndex).toBe(-1);
		b.getSettings.mockResolvedValue(settings());
		await save();
		expect(lastSaved().ai.active_prompt_id).toBe('long-content-default');
	});
});
