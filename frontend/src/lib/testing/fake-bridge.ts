// A fake of the bridge for page tests: every wrapper is a spy whose answer
// the test decides, and the drag-and-drop subscription is captured.
import { vi } from 'vitest';
import type { DragDropEvent } from '../bridge';

export function deferred<T>() {
	let resolve!: (value: T) => void;
	let reject!: (failure: unknown) => void;
	const promise = new Promise<T>((res, rej) => {
		resolve = res;
		reject = rej;
	});
	return { promise, resolve, reject };
}

export function fakeBridge() {
	const state = { dragHandler: null as ((event: DragDropEvent) => void) | null };
	return {
		state,
		bridge: {
			saveTextRecord: vi.fn(),
			saveImageRecord: vi.fn(),
			saveClipboardRecord: vi.fn(),
			organizeTodayNote: vi.fn(),
			getTodayInbox: vi.fn(),
			getSettings: vi.fn(),
			saveSettings: vi.fn(),
			getHotkeyStatus: vi.fn(async () => [] as unknown[]),
			onDragDrop: vi.fn(async (handler: (event: DragDropEvent) => void) => {
				state.dragHandler = handler;
				return () => {};
			}),
			openSettingsWindow: vi.fn(async () => {}),
			listenNavigate: vi.fn(async () => () => {}),
			closeSettings: vi.fn(async () => {}),
			fitCaptureWindow: vi.fn(async () => {}),
			fitSettingsWindow: vi.fn(async () => {}),
			subscribeWhileMounted: (subscribe: () => Promise<() => void>, onError?: (f: unknown) => void) => {
				subscribe().catch((failure) => onError?.(failure));
				return () => {};
			}
		}
	};
}

/** One fake shared by a test file and its module mocks; `reset` before each test. */
export const fake = fakeBridge();

/** The bridge module as the pages see it in a test: the fake's wrappers and helpers, the real rest. */
export async function bridgeModule(real: () => Promise<unknown>) {
	return { ...(await real() as object), ...fake.bridge };
}

// mockReset puts back the implementation each spy was made with.
export function reset() {
	for (const spy of Object.values(fake.bridge)) {
		if (vi.isMockFunction(spy)) spy.mockReset();
	}
	fake.state.dragHandler = null;
}
