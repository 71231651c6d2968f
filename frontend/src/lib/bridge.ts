// The one way from the pages to the native side: the program's commands, the
// helpers that open, navigate, hide and size the windows, the file drags and the
// URLs of local files.
import { goto } from '$app/navigation';
import { windowSizes } from './shared-facts';
import { shell, type DragDropEvent } from './shell';
import type {
	AppSettings,
	HotkeyStatus,
	SaveClipboardImageRequest,
	SaveImageRequest,
	SaveResult,
	SaveTextRequest,
	TodayInbox
} from './types';

/** The text shown for a failed call: a native command rejects with its plain error text. */
export function errorText(failure: unknown): string {
	return failure instanceof Error ? failure.message : String(failure);
}

export const SETTINGS_LABEL = 'settings';
export const NAVIGATE_EVENT = 'fennick:navigate-settings-window';

export const saveTextRecord = (request: SaveTextRequest) => shell.invoke<SaveResult>('save_text_record', { request });
export const saveImageRecord = (request: SaveImageRequest) =>
	shell.invoke<SaveResult>('save_image_record', { request });
export const saveClipboardRecord = (request: SaveClipboardImageRequest) =>
	shell.invoke<SaveResult>('save_clipboard_record', { request });
export const organizeTodayNote = () => shell.invoke<string>('organize_today_note', {});
export const getTodayInbox = () => shell.invoke<TodayInbox>('get_today_inbox', {});
export const getSettings = () => shell.invoke<AppSettings>('get_settings', {});
export const saveSettings = (settings: AppSettings) => shell.invoke<null>('save_settings', { settings });
/** File drags over the page's window; resolves with the operation that ends the subscription. */
export const onDragDrop = (handler: (event: DragDropEvent) => void) => shell.onDragDrop(handler);
export { convertFileSrc, type DragDropEvent } from './shell';

/** What serves each hotkey now: a desktop may bind another key than the setting's, or none. */
export const getHotkeyStatus = async (): Promise<HotkeyStatus[]> => (await shell.hotkeyStatus()).hotkeys;

export async function openSettingsWindow(route = '/settings'): Promise<void> {
	const labels = await shell.listWindows();
	if (labels.includes(SETTINGS_LABEL)) {
		await shell.emitTo(SETTINGS_LABEL, NAVIGATE_EVENT, { route });
		await shell.centerWindow(SETTINGS_LABEL);
		await shell.showWindow(SETTINGS_LABEL);
		await shell.focusWindow(SETTINGS_LABEL);
		return;
	}
	await shell.createWindow(SETTINGS_LABEL, {
		url: route,
		title: 'Fennick Settings',
		width: windowSizes.settings_created.width,
		height: windowSizes.settings_created.height,
		min_width: windowSizes.settings_minimum.width,
		min_height: windowSizes.settings_minimum.height,
		center: true,
		focus: true,
		resizable: true,
		decorations: false,
		transparent: true,
		shadow: true
	});
}

export function listenNavigate(): Promise<() => void> {
	return shell.listen<{ route?: unknown } | null>(NAVIGATE_EVENT, (payload) => {
		const route = payload?.route;
		if (typeof route === 'string' && route !== '') goto(route).catch(() => {});
	});
}

export async function closeSettings(): Promise<void> {
	const label = await shell.currentLabel();
	if (label === SETTINGS_LABEL) await shell.hideWindow(label);
	else await goto('/');
}

export async function resizeAndCenter(width: number, height: number): Promise<void> {
	const label = await shell.currentLabel();
	await shell.setWindowSize(label, width, height);
	await shell.centerWindow(label);
}

// The shell creates main at this size already, so the first mount changes nothing on screen.
export const fitCaptureWindow = () => resizeAndCenter(windowSizes.capture.width, windowSizes.capture.height);
export const fitSettingsWindow = () =>
	resizeAndCenter(windowSizes.settings_fitted.width, windowSizes.settings_fitted.height);

/**
 * Subscribes while a page lives: when the subscription completes only after
 * the page is gone, it is ended at once. Failures go to `onError` or nowhere.
 */
export function subscribeWhileMounted(
	subscribe: () => Promise<() => void>,
	onError: (failure: unknown) => void = () => {}
): () => void {
	let destroyed = false;
	let unsubscribe: (() => void) | null = null;
	subscribe().then(
		(stop) => {
			if (destroyed) stop();
			else unsubscribe = stop;
		},
		(failure) => {
			if (!destroyed) onError(failure);
		}
	);
	return () => {
		destroyed = true;
		unsubscribe?.();
	};
}
