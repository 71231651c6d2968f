import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls: unknown[][] = [];
let labels: string[] = [];
let currentLabel = 'main';
let failOn: string | null = null;
let navigateHandler: ((payload: unknown) => void) | null = null;

function step(name: string) {
	return async (...args: unknown[]) => {
		calls.push([name, ...args]);
		if (failOn === name) throw `refused ${name}`;
		return null;
	};
}

vi.mock('./shell', () => ({
	shell: {
		invoke: step('invoke'),
		listWindows: async () => {
			calls.push(['listWindows']);
			return labels;
		},
		emitTo: step('emitTo'),
		centerWindow: step('centerWindow'),
		showWindow: step('showWindow'),
		focusWindow: step('focusWindow'),
		hideWindow: step('hideWindow'),
		setWindowSize: step('setWindowSize'),
		createWindow: step('createWindow'),
		currentLabel: async () => currentLabel,
		listen: async (event: string, handler: (payload: unknown) => void) => {
			calls.push(['listen', event]);
			navigateHandler = handler;
			return () => calls.push(['unlisten']);
		}
	}
}));

const goto = vi.fn(async (_route: string) => {});
vi.mock('$app/navigation', () => ({ goto: (route: string) => goto(route) }));

const bridge = await import('./bridge');

beforeEach(() => {
	calls.length = 0;
	labels = [];
	currentLabel = 'main';
	failOn = null;
	navigateHandler = null;
	goto.mockClear();
});

describe('errorText', () => {
	it.each([
		[new Error('boom'), 'boom'],
		['cannot read /x', 'cannot read /x'],
		[42, '42'],
		[null, 'null']
	])('%j shows %j', (failure, text) => {
		expect(bridge.errorText(failure)).toBe(text);
	});
});

describe('command wrappers', () => {
	it('pass one argument object per command', async () => {
		await bridge.organizeTodayNote();
		await bridge.getTodayInbox();
		await bridge.saveSettings({ save_dir: '/x' } as never);
		await bridge.saveTextRecord({ content: 'c', tags: [], source_type: 'text', processor_id: 'auto' });
		expect(calls).toEqual([
			['invoke', 'organize_today_note', {}],
			['invoke', 'get_today_inbox', {}],
			['invoke', 'save_settings', { settings: { save_dir: '/x' } }],
			['invoke', 'save_text_record', { request: { content: 'c', tags: [], source_type: 'text', processor_id: 'auto' } }]
		]);
	});

	it('return the rejection unchanged', async () => {
		failOn = 'invoke';
		await expect(bridge.getSettings()).rejects.toBe('refused invoke');
	});
});

describe('openSettingsWindow', () => {
	it('creates the window on /settings when none exists', async () => {
		await bridge.openSettingsWindow();
		const [step, label, options] = calls[1] as [string, string, Record<string, unknown>];
		expect([step, label]).toEqual(['createWindow', 'settings']);
		// The page draws its own frame and close link; the window opens centred, in front, on the route.
		expect(options).toMatchObject({ url: '/settings', center: true, focus: true, decorations: false, transparent: true });
		const size = options as { width: number; height: number; min_width: number; min_height: number };
		expect(size.width).toBeGreaterThanOrEqual(size.min_width);
		expect(size.height).toBeGreaterThanOrEqual(size.min_height);
	});

	it('navigates, centres, shows and focuses an existing window', async () => {
		labels = ['main', 'settings'];
		await bridge.openSettingsWindow('/prompts');
		expect(calls).toEqual([
			['listWindows'],
			['emitTo', 'settings', 'fennick:navigate-settings-window', { route: '/prompts' }],
			['centerWindow', 'settings'],
			['showWindow', 'settings'],
			['focusWindow', 'settings']
		]);
	});

	it('stops at the first failing step', async () => {
		labels = ['settings'];
		failOn = 'centerWindow';
		await expect(bridge.openSettingsWindow('/prompts')).rejects.toBe('refused centerWindow');
		expect(calls.map((c) => c[0])).toEqual(['listWindows', 'emitTo', 'centerWindow']);
	});

	it('rejects with the refusal of a failed creation', async () => {
		failOn = 'createWindow';
		await expect(bridge.openSettingsWindow('/prompts')).rejects.toBe('refused createWindow');
	});
});

describe('window helpers', () => {
	it('listenNavigate follows non-empty routes only', async () => {
		const stop = await bridge.listenNavigate();
		navigateHandler?.({ route: '/prompts' });
		navigateHandler?.({ route: '' });
		navigateHandler?.({});
		navigateHandler?.(null);
		expect(goto.mock.calls).toEqual([['/prompts']]);
		stop();
		expect(calls.at(-1)).toEqual(['unlisten']);
	});

	it.each([
		['settings', [['hideWindow', 'settings']], []],
		['main', [], [['/']]]
	])('closeSettings in %s', async (label, expectedCalls, gotoCalls) => {
		currentLabel = label;
		await bridge.closeSettings();
		expect(calls).toEqual(expectedCalls);
		expect(goto.mock.calls).toEqual(gotoCalls);
	});

	it('resizes and then centres the current window', async () => {
		currentLabel = 'settings';
		await bridge.fitSettingsWindow();
		currentLabel = 'main';
		await bridge.fitCaptureWindow();
		expect(calls).toEqual([
			['setWindowSize', 'settings', 960, 680],
			['centerWindow', 'settings'],
			['setWindowSize', 'main', 540, 560],
			['centerWindow', 'main']
		]);
	});

	it('subscribeWhileMounted ends a subscription that completes after the page is gone', async () => {
		let resolve!: (stop: () => void) => void;
		const stop = vi.fn();
		const destroy = bridge.subscribeWhileMounted(() => new Promise((r) => (resolve = r)));
		destroy();
		resolve(stop);
		await Promise.resolve();
		await Promise.resolve();
		expect(stop).toHaveBeenCalledOnce();
	});
});

describe('the pages reach the shell', () => {
	const sources = import.meta.glob(['../routes/**/*.{ts,svelte}', './**/*.ts'], {
		query: '?raw',
		import: 'default',
		eager: true
	});
	it('through this module only', () => {
		const direct = Object.entries(sources)
			.filter(([file]) => !/\.test\.ts$|\/testing\/|^\.\/(bridge|shell)\.ts$/.test(file))
			.filter(([, text]) => /from '(\$lib\/shell|\.\/shell|\.\.\/shell)'/.test(text as string))
			.map(([file]) => file);
		expect(Object.keys(sources).length).toBeGreaterThan(10);
		expect(direct).toEqual([]);
	});
});
