import { describe, expect, it } from 'vitest';
import { convertFileSrc, createShell, ownRepliesOnly, type ShellObject, type Transport } from './shell';

type Sent = { kind: 'invoke' | 'call'; document: string; callId: number; name: string; args: unknown };

function signal<A extends unknown[]>() {
	const handlers: ((...args: A) => void)[] = [];
	return {
		connect: (h: (...args: A) => void) => handlers.push(h),
		emit: (...args: A) => handlers.forEach((h) => h(...args))
	};
}

function fakeShell(label = 'main') {
	const sent: Sent[] = [];
	const answered = signal<[number, boolean, string]>();
	const answeredAt = signal<[number, boolean, string]>();
	const event = signal<[number, string, string]>();
	const dragDrop = signal<[string]>();
	const object: ShellObject = {
		label,
		document: '7',
		invoke: (document, callId, name, argsJson) =>
			sent.push({ kind: 'invoke', document, callId, name, args: JSON.parse(argsJson) }),
		call: (document, callId, name, argsJson) =>
			sent.push({ kind: 'call', document, callId, name, args: JSON.parse(argsJson) }),
		answered,
		answeredAt,
		event,
		dragDrop
	};
	return { object, sent, answered, answeredAt, event, dragDrop };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('shell channel', () => {
	it('queues calls made before the channel is ready and sends them in order', async () => {
		const fake = fakeShell();
		let open!: (shell: ShellObject) => void;
		const shell = createShell(() => new Promise((resolve) => (open = resolve)));
		const first = shell.invoke('get_settings');
		const second = shell.invoke('save_text_record', { request: { content: 'x' } });
		await tick();
		expect(fake.sent).toEqual([]);
		open(fake.object);
		await tick();
		expect(fake.sent.map((s) => [s.kind, s.document, s.name, s.args])).toEqual([
			['invoke', '7', 'get_settings', {}],
			['invoke', '7', 'save_text_record', { request: { content: 'x' } }]
		]);
		fake.answered.emit(fake.sent[1].callId, false, JSON.stringify('failed to append'));
		fake.answered.emit(fake.sent[0].callId, true, JSON.stringify({ tags: ['a'] }));
		await expect(first).resolves.toEqual({ tags: ['a'] });
		await expect(second).rejects.toBe('failed to append');
	});

	it('rejects every waiting call when the channel cannot be opened', async () => {
		const shell = createShell(() => Promise.reject(new Error('native shell unavailable')));
		await expect(shell.invoke('get_settings')).rejects.toThrow('native shell unavailable');
		await expect(shell.listWindows()).rejects.toThrow('native shell unavailable');
	});

	it('answers each call by its own id and ignores unknown ids', async () => {
		const fake = fakeShell();
		const shell = createShell(async () => fake.object);
		const a = shell.call('window.list');
		const b = shell.isMinimized('main');
		await tick();
		fake.answered.emit(999, true, '1');
		fake.answered.emit(fake.sent[1].callId, true, 'false');
		fake.answered.emit(fake.sent[0].callId, true, '["main","settings"]');
		await expect(a).resolves.toEqual(['main', 'settings']);
		await expect(b).resolves.toBe(false);
		expect(fake.sent[1].args).toEqual({ label: 'main' });
	});

	it('fetches an answer held at an URL, and settles answers in the order they came', async () => {
		const fake = fakeShell();
		const bodies = new Map<string, (text: string) => void>();
		const fetched: string[] = [];
		const fetchBody = (url: string) => {
			fetched.push(url);
			return new Promise<string>((resolve) => bodies.set(url, resolve));
		};
		const shell = createShell(async () => fake.object, fetchBody);
		const order: string[] = [];
		const inbox = shell.invoke('get_today_inbox').then((v) => order.push(`inbox ${JSON.stringify(v)}`));
		const save = shell.invoke('save_text_record', { request: {} }).then((v) => order.push(`save ${JSON.stringify(v)}`));
		const list = shell.listWindows().then((v) => order.push(`list ${JSON.stringify(v)}`));
		await tick();
		fake.answeredAt.emit(fake.sent[0].callId, true, 'fennick://localhost/_answers/t1');
		fake.answered.emit(fake.sent[1].callId, true, '{"ai_started":false}');
		fake.answered.emit(fake.sent[2].callId, true, '["main"]');
		await tick();
		// A shell operation is not held up; the command answered after the long one is.
		expect(order).toEqual(['list ["main"]']);
		expect(fetched).toEqual(['fennick://localhost/_answers/t1']);
		bodies.get(fetched[0])!('{"records":[]}');
		await Promise.all([inbox, save, list]);
		expect(order).toEqual(['list ["main"]', 'inbox {"records":[]}', 'save {"ai_started":false}']);
	});

	it.each([
		['a rejection held at an URL', false, async () => '"failed to read today note /n/x.md"', 'failed to read today note /n/x.md'],
		['an answer that cannot be fetched', true, () => Promise.reject('failed to receive the answer'), 'failed to receive the answer'],
		// What the engine hands over for a text longer than its longest string.
		['an answer that arrived empty', true, async () => '', 'failed to receive the answer: it arrived empty'],
		['an answer cut short', true, async () => '{"date":"2026-12-16","records":[{"id', 'failed to receive the answer: it is not JSON']
	])('rejects on %s, and the next answer still settles', async (_, ok, body, reason) => {
		const fake = fakeShell();
		const shell = createShell(async () => fake.object, body);
		const first = shell.invoke('get_today_inbox');
		const second = shell.invoke('get_settings');
		await tick();
		fake.answeredAt.emit(fake.sent[0].callId, ok, 'fennick://localhost/_answers/t');
		fake.answered.emit(fake.sent[1].callId, true, '{}');
		await expect(first).rejects.toBe(reason);
		await expect(second).resolves.toEqual({});
	});

	it('fetches nothing for an id it does not wait for', async () => {
		const fake = fakeShell();
		const fetched: string[] = [];
		const shell = createShell(async () => fake.object, async (url) => (fetched.push(url), '1'));
		const call = shell.invoke('get_today_inbox');
		await tick();
		fake.answeredAt.emit(fake.sent[0].callId + 1, true, 'fennick://localhost/_answers/t');
		expect(fetched).toEqual([]);
		fake.answeredAt.emit(fake.sent[0].callId, true, 'fennick://localhost/_answers/u');
		await expect(call).resolves.toBe(1);
		expect(fetched).toEqual(['fennick://localhost/_answers/u']);
	});

	it('delivers events to their listener until it unsubscribes', async () => {
		const fake = fakeShell();
		const shell = createShell(async () => fake.object);
		const got: unknown[] = [];
		const listening = shell.listen('fennick:navigate-settings-window', (p) => got.push(p));
		await tick();
		expect(fake.sent[0]).toMatchObject({ name: 'event.listen', args: { event: 'fennick:navigate-settings-window' } });
		fake.answered.emit(fake.sent[0].callId, true, '7');
		const stop = await listening;
		fake.event.emit(7, 'fennick:navigate-settings-window', '{"route":"/prompts"}');
		fake.event.emit(8, 'other', '{}');
		stop();
		fake.event.emit(7, 'fennick:navigate-settings-window', '{"route":"/settings"}');
		expect(got).toEqual([{ route: '/prompts' }]);
		await tick();
		expect(fake.sent[1]).toMatchObject({ name: 'event.unlisten', args: { id: 7 } });
	});

	it('passes drag-and-drop events to every subscriber until removed', async () => {
		const fake = fakeShell();
		const shell = createShell(async () => fake.object);
		const got: unknown[] = [];
		const stop = await shell.onDragDrop((e) => got.push(e));
		fake.dragDrop.emit('{"type":"enter","paths":["/a b/ü.png"],"position":{"x":1,"y":2}}');
		fake.dragDrop.emit('not json');
		fake.dragDrop.emit('{"type":"leave"}');
		stop();
		fake.dragDrop.emit('{"type":"drop","paths":[]}');
		expect(got).toEqual([{ type: 'enter', paths: ['/a b/ü.png'], position: { x: 1, y: 2 } }, { type: 'leave' }]);
	});

	it('knows its own window label without a request', async () => {
		const fake = fakeShell('settings');
		const shell = createShell(async () => fake.object);
		await expect(shell.currentLabel()).resolves.toBe('settings');
		expect(fake.sent).toEqual([]);
	});
});

describe('ownRepliesOnly', () => {
	function wrapped() {
		const sent: string[] = [];
		const raw: Transport = { send: (m) => sent.push(m), onmessage: null };
		const guarded = ownRepliesOnly(raw);
		const got: unknown[] = [];
		guarded.onmessage = (m) => got.push(m.data);
		const receive = (data: unknown) => raw.onmessage!({ data: JSON.stringify(data) });
		return { guarded, sent, got, receive };
	}

	it('passes on what is sent, and the replies to what was sent, once each', () => {
		const t = wrapped();
		t.guarded.send('{"type":3,"id":0}');
		t.guarded.send('{"type":6,"object":"shell","method":5,"args":["7",1,"greet","{\\"id\\":3}"],"id":1}');
		t.guarded.send('{"type":4}');
		expect(t.sent).toHaveLength(3);
		t.receive({ type: 10, id: 1, data: null });
		t.receive({ type: 10, id: 0, data: { shell: {} } });
		t.receive({ type: 1, object: 'shell', signal: 9, args: [1, true, '"x"'] });
		expect(t.got).toEqual([
			{ type: 10, id: 1, data: null },
			{ type: 10, id: 0, data: { shell: {} } },
			{ type: 1, object: 'shell', signal: 9, args: [1, true, '"x"'] }
		]);
	});

	it.each([
		['an id this page never used', 41],
		// What the args held does not count as the message's id.
		['an id only inside the arguments', 3],
		['an id answered already', 0]
	])('drops a reply under %s', (_, id) => {
		const t = wrapped();
		t.guarded.send('{"type":3,"id":0}');
		t.guarded.send('{"type":6,"object":"shell","method":5,"args":["7",1,"greet","{\\"id\\":3}"],"id":1}');
		t.receive({ type: 10, id: 0, data: {} });
		t.got.length = 0;
		t.receive({ type: 10, id, data: null });
		t.receive({ type: 10, id: 1, data: null });
		expect(t.got).toEqual([{ type: 10, id: 1, data: null }]);
	});
});

describe('convertFileSrc', () => {
	it.each([
		['/home/u/n/attachments/a.png', 'fennick-file://localhost/%2Fhome%2Fu%2Fn%2Fattachments%2Fa.png'],
		['/n/attachments/图 1#?.png', 'fennick-file://localhost/%2Fn%2Fattachments%2F%E5%9B%BE%201%23%3F.png']
	])('%j', (path, url) => {
		expect(convertFileSrc(path)).toBe(url);
	});
});
