import { fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { tick } from 'svelte';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, fake, reset } from '$lib/testing/fake-bridge';
import { record, settings } from '$lib/testing/fixtures';
import type { TodayInbox } from '$lib/types';
import Page from './+page.svelte';

vi.mock('$lib/bridge', async (real) => (await import('$lib/testing/fake-bridge')).bridgeModule(real));

const b = fake.bridge;

function inbox(records = [record('a')], summary: TodayInbox['summary'] = null): TodayInbox {
	return { date: '2026-12-16', file_path: '/n/2026-12-16.md', records, summary };
}

const statusLine = () => document.querySelector('.app-header .status')!.textContent;
const textArea = () => screen.getByLabelText('捕捉内容') as HTMLTextAreaElement;

async function mount() {
	const view = render(Page);
	await waitFor(() => expect(b.getTodayInbox).toHaveBeenCalled());
	await tick();
	return view;
}

async function type(text: string) {
	await fireEvent.input(textArea(), { target: { value: text } });
}

beforeEach(() => {
	reset();
	b.getSettings.mockResolvedValue(settings());
	b.getTodayInbox.mockResolvedValue(inbox([]));
});

describe('capture pane', () => {
	it('loads the settings, sizes the window and focuses the text area', async () => {
		b.getSettings.mockResolvedValue(settings({ tags: ['甲', '乙'] }));
		await mount();
		expect(b.fitCaptureWindow).toHaveBeenCalled();
		expect(statusLine()).toBe('准备记录');
		expect(screen.getAllByRole('button', { name: /^(甲|乙)$/ })).toHaveLength(2);
		const options = [...(document.getElementById('processor') as HTMLSelectElement).options].map((o) => o.text);
		expect(options).toEqual(['自动判断', '不处理', '思想卡片', '方法论总结']);
		await waitFor(() => expect(document.activeElement).toBe(textArea()));
	});

	it('falls back to the built-in choices when the settings cannot be read', async () => {
		b.getSettings.mockRejectedValue('cannot parse /c/settings.json');
		await mount();
		await tick();
		expect(within(screen.getByRole('group', { name: '默认标签' })).getAllByRole('button')).toHaveLength(6);
		expect((document.getElementById('processor') as HTMLSelectElement).value).toBe('auto');
		expect(statusLine()).toBe('准备记录');
	});

	it('asks for text when only white space is written', async () => {
		await mount();
		await type('  \n ');
		await fireEvent.click(screen.getByRole('button', { name: '保存' }));
		expect(statusLine()).toBe('请输入内容');
		expect(b.saveTextRecord).not.toHaveBeenCalled();
		expect(textArea().value).toBe('  \n ');
	});

	it('saves the trimmed text with the tags and the chosen processor, then refreshes', async () => {
		b.saveTextRecord.mockResolvedValue({ file_path: '/n/x.md', ai_started: true });
		await mount();
		await fireEvent.click(screen.getByRole('button', { name: '思想' }));
		await type('  读书 #思想 #方法 ');
		b.getTodayInbox.mockClear();
		await fireEvent.click(screen.getByRole('button', { name: '保存' }));
		await waitFor(() => expect(statusLine()).toBe('已保存，AI 正在整理'));
		expect(b.saveTextRecord).toHaveBeenCalledWith({
			content: '读书 #思想 #方法',
			tags: ['思想', '方法'],
			source_type: 'text',
			processor_id: 'auto'
		});
		expect(textArea().value).toBe('');
		expect(screen.getByRole('button', { name: '思想' }).getAttribute('aria-pressed')).toBe('false');
		expect(b.getTodayInbox).toHaveBeenCalledOnce();
	});

	it('keeps what was typed while the save ran and disables the actions meanwhile', async () => {
		const answer = deferred<unknown>();
		b.saveTextRecord.mockReturnValue(answer.promise);
		await mount();
		await type('first');
		await fireEvent.click(screen.getByRole('button', { name: '保存' }));
		expect(statusLine()).toBe('保存中...');
		expect((screen.getByRole('button', { name: '保存中' }) as HTMLButtonElement).disabled).toBe(true);
		expect((screen.getByRole('button', { name: '剪贴板' }) as HTMLButtonElement).disabled).toBe(true);
		expect((document.getElementById('processor') as HTMLSelectElement).disabled).toBe(true);
		await type('first and more');
		await fireEvent.click(screen.getByRole('button', { name: '方法' }));
		answer.resolve({ file_path: '/n/x.md', ai_started: false });
		await waitFor(() => expect(statusLine()).toBe('已保存'));
		expect(textArea().value).toBe(' and more');
		expect(screen.getByRole('button', { name: '方法' }).getAttribute('aria-pressed')).toBe('true');
	});

	it('shows the native error text and keeps the input when the save fails', async () => {
		b.saveTextRecord.mockRejectedValue('failed to append to note file /n/x.md');
		await mount();
		await type('keep me');
		b.getTodayInbox.mockClear();
		await fireEvent.click(screen.getByRole('button', { name: '保存' }));
		await waitFor(() => expect(statusLine()).toBe('failed to append to note file /n/x.md'));
		expect(textArea().value).toBe('keep me');
		expect(b.getTodayInbox).not.toHaveBeenCalled();
	});

	it('Ctrl+Enter saves, and while busy inserts nothing and sends nothing', async () => {
		const answer = deferred<unknown>();
		b.saveTextRecord.mockReturnValue(answer.promise);
		await mount();
		await type('note');
		const first = new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true, cancelable: true });
		textArea().dispatchEvent(first);
		expect(first.defaultPrevented).toBe(true);
		await tick();
		expect(b.saveTextRecord).toHaveBeenCalledOnce();
		const again = new KeyboardEvent('keydown', { key: 'Enter', metaKey: true, bubbles: true, cancelable: true });
		textArea().dispatchEvent(again);
		expect(again.defaultPrevented).toBe(true);
		expect(b.saveTextRecord).toHaveBeenCalledOnce();
		answer.resolve({ ai_started: false });
	});

	// The focused control must never take the shortcut as its own Enter (a chip would toggle).
	it.each([
		['a tag chip', () => screen.getByRole('button', { name: '方法' })],
		['the processor select', () => document.getElementById('processor')!],
		['the clipboard button', () => screen.getByRole('button', { name: '剪贴板' })],
		['the tag list', () => screen.getByRole('group', { name: '默认标签' })]
	])('Ctrl+Enter on %s saves the text and leaves the control alone', async (_, target) => {
		b.saveTextRecord.mockResolvedValue({ file_path: '/n/x.md', ai_started: false });
		await mount();
		await fireEvent.click(screen.getByRole('button', { name: '思想' }));
		await type('note');
		const key = new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true, cancelable: true });
		target().dispatchEvent(key);
		expect(key.defaultPrevented).toBe(true);
		expect(b.saveTextRecord).toHaveBeenCalledWith({
			content: 'note',
			tags: ['思想'],
			source_type: 'text',
			processor_id: 'auto'
		});
		await waitFor(() => expect(statusLine()).toBe('已保存'));
		expect(textArea().value).toBe('');
	});

	it('Enter without Ctrl on a tag chip is the chip’s own', async () => {
		await mount();
		const chip = screen.getByRole('button', { name: '方法' });
		const key = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
		chip.dispatchEvent(key);
		expect(key.defaultPrevented).toBe(false);
		expect(b.saveTextRecord).not.toHaveBeenCalled();
	});

	it('saves the clipboard with an empty note', async () => {
		b.saveClipboardRecord.mockResolvedValue({ file_path: '/n/x.md', ai_started: false });
		b.getSettings.mockResolvedValue(
			settings({ processors: { ...settings().processors, default_manual_processor_id: 'none' } })
		);
		await mount();
		await fireEvent.click(screen.getByRole('button', { name: '方法' }));
		await fireEvent.click(screen.getByRole('button', { name: '剪贴板' }));
		await waitFor(() => expect(statusLine()).toBe('已保存剪贴板'));
		expect(b.saveClipboardRecord).toHaveBeenCalledWith({ note: '', tags: ['方法'], processor_id: 'none' });
	});

	it('organises today and leaves the text and tags alone', async () => {
		b.organizeTodayNote.mockResolvedValue('今天的记录为空，暂不整理');
		await mount();
		await type('draft');
		await fireEvent.click(screen.getByRole('button', { name: '思想' }));
		await fireEvent.click(screen.getByRole('button', { name: '整理今日' }));
		await waitFor(() => expect(statusLine()).toBe('今天的记录为空，暂不整理'));
		expect(textArea().value).toBe('draft');
		expect(screen.getByRole('button', { name: '思想' }).getAttribute('aria-pressed')).toBe('true');
	});

	it('opens the settings window from the links without leaving the page', async () => {
		b.openSettingsWindow.mockRejectedValueOnce('window with label settings already exists');
		await mount();
		const link = screen.getByRole('link', { name: 'Prompts' });
		const click = new MouseEvent('click', { bubbles: true, cancelable: true });
		link.dispatchEvent(click);
		expect(click.defaultPrevented).toBe(true);
		await waitFor(() => expect(statusLine()).toBe('window with label settings already exists'));
		expect(b.openSettingsWindow).toHaveBeenCalledWith('/prompts');
	});
});

describe('dropping files', () => {
	const drop = (paths: string[]) => fake.state.dragHandler!({ type: 'drop', paths, position: { x: 0, y: 0 } });

	it('highlights the card while dragging', async () => {
		await mount();
		const card = document.querySelector('.app-surface')!;
		fake.state.dragHandler!({ type: 'enter', paths: ['/a.png'] });
		await tick();
		expect(card.classList.contains('dragging-image')).toBe(true);
		fake.state.dragHandler!({ type: 'leave' });
		await tick();
		expect(card.classList.contains('dragging-image')).toBe(false);
	});

	it.each([
		['auto', '已保存 2 张图片，未进行文字处理'],
		['none', '已保存 2 张图片']
	])('saves the images in order with one note and tag list (processor %s)', async (processorId, text) => {
		b.saveImageRecord.mockResolvedValue({ file_path: '/n/x.md', ai_started: false });
		await mount();
		await fireEvent.change(document.getElementById('processor')!, { target: { value: processorId } });
		await type(' 看图 #图 ');
		drop(['/d/notes.txt', '/d/A.PNG', '/d/b.PNG']);
		await waitFor(() => expect(statusLine()).toBe(text));
		expect(b.saveImageRecord.mock.calls).toEqual([
			[{ source_file_path: '/d/A.PNG', note: '看图 #图', tags: ['图'], processor_id: processorId }],
			[{ source_file_path: '/d/b.PNG', note: '看图 #图', tags: ['图'], processor_id: processorId }]
		]);
		expect(textArea().value).toBe('');
	});

	it('refuses files that are not images', async () => {
		await mount();
		await type('stay');
		drop(['/d/a.txt']);
		await tick();
		expect(statusLine()).toBe('只支持图片文件');
		expect(b.saveImageRecord).not.toHaveBeenCalled();
		expect(textArea().value).toBe('stay');
	});

	it('stops at the first failing image and keeps the input', async () => {
		b.saveImageRecord.mockResolvedValueOnce({}).mockRejectedValueOnce('unsupported image extension: png?');
		await mount();
		await type('note');
		b.getTodayInbox.mockClear();
		drop(['/a.png', '/b.png', '/c.png']);
		await waitFor(() => expect(statusLine()).toBe('unsupported image extension: png?'));
		expect(b.saveImageRecord).toHaveBeenCalledTimes(2);
		expect(textArea().value).toBe('note');
		expect(b.getTodayInbox).not.toHaveBeenCalled();
	});

	it('ignores a drop while busy', async () => {
		b.organizeTodayNote.mockReturnValue(new Promise(() => {}));
		await mount();
		await fireEvent.click(screen.getByRole('button', { name: '整理今日' }));
		drop(['/a.png']);
		await tick();
		expect(b.saveImageRecord).not.toHaveBeenCalled();
		expect(statusLine()).toBe('整理今日文件中...');
	});

	it('shows a failed subscription in the status', async () => {
		b.onDragDrop.mockRejectedValueOnce(new Error('drag and drop unavailable'));
		await mount();
		await waitFor(() => expect(statusLine()).toBe('drag and drop unavailable'));
	});
});

describe('today view', () => {
	async function openToday() {
		await fireEvent.click(screen.getByRole('button', { name: '今日' }));
		await waitFor(() => expect(document.querySelector('.inbox-pane')).not.toBeNull());
		await tick();
	}

	it('shows the date, the count and the empty state', async () => {
		await mount();
		await openToday();
		expect(document.querySelector('.inbox-toolbar .status')!.textContent).toBe('2026-12-16 · 今天还没有记录');
		expect(statusLine()).toBe('今天还没有记录');
		expect(document.querySelector('.empty-state')).not.toBeNull();
	});

	it('lists equal records as separate cards and shows note text as text', async () => {
		const evil = '<img src=x onerror="window.hacked=1"><script>window.hacked=2</script>';
		const twin = record('same', { title: evil, preview: evil, body: evil, tags: ['a', 'b', 'c', 'd', 'e', 'f', 'g'] });
		b.getTodayInbox.mockResolvedValue(inbox([twin, { ...twin }, record('other')]));
		await mount();
		await openToday();
		const cards = document.querySelectorAll('.record-card');
		expect(cards).toHaveLength(3);
		expect(statusLine()).toBe('今日 3 条');
		expect(cards[0].querySelector('.record-title')!.textContent).toBe(evil);
		expect(document.querySelector('.record-list img')).toBeNull();
		expect(document.querySelector('.record-list script')).toBeNull();
		expect([...cards[0].querySelectorAll('.tag-chip')].map((c) => c.textContent)).toEqual(['#a', '#b', '#c', '#d', '#e']);
		expect(cards[2].querySelector('.record-preview')!.textContent).toBe('无正文预览');

		await fireEvent.click(cards[0].querySelector('.record-main')!);
		expect(cards[0].querySelector('.record-body')!.textContent).toBe(evil);
		expect((window as { hacked?: number }).hacked).toBeUndefined();
	});

	it('shows thumbnails and, expanded, every image and the body', async () => {
		const pic = record('p', {
			has_attachment: true,
			body: 'body text',
			attachments: [
				{ obsidian_path: 'attachments/a.png', file_path: '/n/attachments/a.png' },
				{ obsidian_path: 'gone.png', file_path: null },
				{ obsidian_path: 'attachments/b.png', file_path: '/n/attachments/b.png' }
			]
		});
		b.getTodayInbox.mockResolvedValue(inbox([pic, record('q')], { title: '今日总览', preview: 'line 1\nline 2' }));
		await mount();
		await openToday();
		expect(document.querySelector('.summary-card pre')!.textContent).toBe('line 1\nline 2');
		const [first, second] = document.querySelectorAll('.record-card');
		const thumb = first.querySelector('.record-thumbnail') as HTMLImageElement;
		expect(thumb.getAttribute('src')).toBe('fennick-file://localhost/%2Fn%2Fattachments%2Fa.png');
		expect(thumb.alt).toBe('attachments/a.png');
		expect(first.querySelector('.record-main')!.classList.contains('has-thumbnail')).toBe(true);

		await fireEvent.click(first.querySelector('.record-main')!);
		expect(first.querySelectorAll('.record-attachments img')).toHaveLength(2);
		expect(first.querySelector('.record-body')!.textContent).toBe('body text');

		await fireEvent.click(second.querySelector('.record-main')!);
		expect(first.querySelector('.record-attachments')).toBeNull();
		expect(second.querySelector('.record-body')).toBeNull();
		await fireEvent.click(second.querySelector('.record-main')!);
		expect(second.querySelector('.record-main')!.getAttribute('aria-expanded')).toBe('false');
	});

	describe('a long day', () => {
		const many = (n: number) =>
			Array.from({ length: n }, (_, i) => record(`r${i}`, { body: `body ${i}`, tags: [`t${i}`] }));
		const titles = () => [...document.querySelectorAll('.record-card .record-title')].map((t) => t.textContent);
		const list = () => document.querySelector('.record-list') as HTMLElement;
		const track = () => document.querySelector('.record-track') as HTMLElement;

		// The list as the web view lays it out: `height` tall, scrolled to `top`.
		async function scrollList(top: number, height = 500) {
			Object.defineProperty(list(), 'clientHeight', { configurable: true, value: height });
			Object.defineProperty(list(), 'scrollTop', { configurable: true, value: top });
			await fireEvent.scroll(list());
			await tick();
		}

		it('renders only the cards in view, in order, and stands in for the rest', async () => {
			b.getTodayInbox.mockResolvedValue(inbox(many(5000)));
			await mount();
			await openToday();
			expect(statusLine()).toBe('今日 5000 条');
			const first = titles();
			expect(first.length).toBeGreaterThan(0);
			expect(first.length).toBeLessThan(40);
			expect(first).toEqual(first.map((_, i) => `title r${i}`));

			// Half way down (unmeasured cards are estimated alike): the cards there, still in order.
			const slot = parseFloat(track().style.paddingBottom) / (5000 - first.length);
			await scrollList(2500 * slot);
			const middle = titles();
			expect(middle).toContain('title r2500');
			const from = Number(middle[0]!.slice('title r'.length));
			expect(middle).toEqual(middle.map((_, i) => `title r${from + i}`));
			expect(middle.length).toBeLessThan(40);
			expect(parseFloat(track().style.paddingTop)).toBeCloseTo(from * slot, 3);

			// Cards there behave as every card: expanding, tags, and the state kept across scrolling.
			const card = [...document.querySelectorAll('.record-card')].find(
				(c) => c.querySelector('.record-title')!.textContent === 'title r2500'
			)!;
			expect(card.querySelector('.tag-chip')!.textContent).toBe('#t2500');
			await fireEvent.click(card.querySelector('.record-main')!);
			expect(card.querySelector('.record-body')!.textContent).toBe('body 2500');
			await scrollList(0);
			expect(titles()).not.toContain('title r2500');
			await scrollList(2500 * slot);
			const again = [...document.querySelectorAll('.record-card')].find(
				(c) => c.querySelector('.record-title')!.textContent === 'title r2500'
			)!;
			expect(again.querySelector('.record-body')!.textContent).toBe('body 2500');

			// The end: the oldest record is the last card, with no space left below it.
			await scrollList(5000 * slot);
			expect(titles().at(-1)).toBe('title r4999');
			expect(parseFloat(track().style.paddingBottom)).toBe(0);
		});
	});

	it.each([
		['null', null],
		['a text', 'not an inbox'],
		['an inbox without records', { date: '2026-12-16', file_path: null, records: null, summary: null }]
	])('shows an answer that is no inbox (%s) as a failure and keeps the last good list', async (_, answer) => {
		b.getTodayInbox.mockResolvedValue(inbox([record('a')]));
		await mount();
		await openToday();
		b.getTodayInbox.mockResolvedValue(answer as unknown as TodayInbox);
		await fireEvent.click(screen.getByRole('button', { name: '刷新' }));
		await waitFor(() => expect(statusLine()).toBe('failed to read the today inbox: the answer is no inbox'));
		expect(document.querySelectorAll('.record-card')).toHaveLength(1);
		expect((screen.getByRole('button', { name: '刷新' }) as HTMLButtonElement).disabled).toBe(false);
	});

	it('says the day could not be read when no list was ever read, and that it is empty once it is', async () => {
		b.getTodayInbox.mockRejectedValue('failed to read today note /n/x.md: Permission denied');
		await mount();
		await openToday();
		await waitFor(() => expect(statusLine()).toBe('failed to read today note /n/x.md: Permission denied'));
		expect(document.querySelector('.empty-state strong')!.textContent).toBe('没能读取今天的记录');
		b.getTodayInbox.mockResolvedValue(inbox([]));
		await fireEvent.click(screen.getByRole('button', { name: '刷新' }));
		await waitFor(() => expect(document.querySelector('.empty-state strong')!.textContent).toBe('今天还没有东西'));
	});

	it('keeps the last good list when a refresh fails', async () => {
		b.getTodayInbox.mockResolvedValue(inbox([record('a')]));
		await mount();
		await openToday();
		b.getTodayInbox.mockRejectedValue('failed to read today note /n/x.md');
		await fireEvent.click(screen.getByRole('button', { name: '刷新' }));
		await waitFor(() => expect(statusLine()).toBe('failed to read today note /n/x.md'));
		expect(document.querySelectorAll('.record-card')).toHaveLength(1);
		expect(document.querySelector('.inbox-toolbar .status')!.textContent).toBe(
			'2026-12-16 · failed to read today note /n/x.md'
		);
	});
});

// The window is hidden, never closed: what changed elsewhere is read again when it comes back.
describe('the window shown again', () => {
	let visibility: DocumentVisibilityState = 'visible';
	beforeEach(() => {
		visibility = 'visible';
		vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
	});

	const hidden = () => {
		visibility = 'hidden';
		document.dispatchEvent(new Event('visibilitychange'));
	};
	const shown = () => {
		visibility = 'visible';
		document.dispatchEvent(new Event('visibilitychange'));
	};
	const focused = () => window.dispatchEvent(new Event('focus'));
	const tagButtons = () =>
		within(screen.getByRole('group', { name: '默认标签' }))
			.getAllByRole('button')
			.map((t) => [t.textContent, t.getAttribute('aria-pressed')]);
	const processorSelect = () => document.getElementById('processor') as HTMLSelectElement;
	const withDefault = (id: string, tags = ['思想', '方法']) =>
		settings({ tags, processors: { ...settings().processors, default_manual_processor_id: id } });

	const blurred = () => window.dispatchEvent(new Event('blur'));

	it.each([
		['shown', hidden, shown],
		['focused', blurred, focused]
	])('reads the settings again when %s, and keeps the draft', async (_, away, back) => {
		await mount();
		await type('写到一半');
		await fireEvent.click(screen.getByRole('button', { name: '思想' }));
		await fireEvent.click(screen.getByRole('button', { name: '方法' }));
		away();
		b.getSettings.mockResolvedValue(withDefault('auto', ['方法', '新标签']));
		expect(b.getSettings).toHaveBeenCalledOnce(); // going away reads nothing
		back();
		await waitFor(() => expect(tagButtons().map(([t]) => t)).toEqual(['方法', '新标签']));
		expect(tagButtons()).toEqual([
			['方法', 'true'],
			['新标签', 'false']
		]);
		expect(textArea().value).toBe('写到一半');
		expect(statusLine()).toBe('准备记录');
	});

	it.each([
		['untouched follows the new default', null, 'method_summary'],
		['picked stays', 'none', 'none'],
		['picked and since disabled gives the new default', 'thought_card', 'method_summary']
	])('the processor %s', async (_, picked, expected) => {
		await mount();
		if (picked) await fireEvent.change(processorSelect(), { target: { value: picked } });
		const fresh = withDefault('method_summary');
		if (picked === 'thought_card') fresh.processors.items = fresh.processors.items.filter((i) => i.id !== picked);
		b.getSettings.mockResolvedValue(fresh);
		hidden();
		shown();
		await waitFor(() => expect(processorSelect().value).toBe(expected));
		const options = [...processorSelect().options].map((o) => o.value);
		expect(options).toEqual(picked === 'thought_card' ? ['auto', 'none', 'method_summary'] : ['auto', 'none', 'thought_card', 'method_summary']);
	});

	it('keeps the choices when the settings cannot be read then', async () => {
		b.getSettings.mockResolvedValue(withDefault('none', ['甲', '乙']));
		await mount();
		await waitFor(() => expect(processorSelect().value).toBe('none'));
		b.getSettings.mockRejectedValue('cannot parse /c/settings.json: EOF while parsing a value');
		focused();
		await waitFor(() => expect(b.getSettings).toHaveBeenCalledTimes(2));
		await tick();
		expect(tagButtons().map(([t]) => t)).toEqual(['甲', '乙']);
		expect(processorSelect().value).toBe('none');
		b.getSettings.mockResolvedValue(withDefault('none', ['丙']));
		focused();
		await waitFor(() => expect(tagButtons().map(([t]) => t)).toEqual(['丙']));
	});

	it('refreshes the today view when it is shown, not the capture pane', async () => {
		b.getTodayInbox.mockResolvedValue(inbox([record('a')]));
		await mount();
		b.getTodayInbox.mockClear();
		focused();
		await waitFor(() => expect(b.getSettings).toHaveBeenCalledTimes(2));
		expect(b.getTodayInbox).not.toHaveBeenCalled();

		await fireEvent.click(screen.getByRole('button', { name: '今日' }));
		await waitFor(() => expect(statusLine()).toBe('今日 1 条'));
		b.getTodayInbox.mockResolvedValue(inbox([record('b'), record('a')]));
		hidden();
		shown();
		await waitFor(() => expect(statusLine()).toBe('今日 2 条'));
		expect(document.querySelectorAll('.record-card')).toHaveLength(2);
	});

	it('joins a return that comes while the last one is read', async () => {
		await mount();
		const answer = deferred<unknown>();
		b.getSettings.mockReturnValue(answer.promise);
		shown();
		focused();
		expect(b.getSettings).toHaveBeenCalledTimes(2);
		answer.resolve(withDefault('auto', ['晚到']));
		await waitFor(() => expect(tagButtons().map(([t]) => t)).toEqual(['晚到']));
		b.getSettings.mockResolvedValue(withDefault('auto', ['再来']));
		focused();
		await waitFor(() => expect(tagButtons().map(([t]) => t)).toEqual(['再来']));
		expect(b.getSettings).toHaveBeenCalledTimes(3);
	});
});
