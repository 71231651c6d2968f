// The page side of the native shell: commands, shell operations, window
// events, file drag-and-drop and local-file URLs, over the web channel.
import { QWebChannel } from 'qwebchannel';
import type { HotkeyStatus } from './types';

type Handler<A extends unknown[]> = (...args: A) => void;

export interface ShellSignal<A extends unknown[]> {
	connect(handler: Handler<A>): void;
}

/** The object the shell publishes on every page of the application. */
export interface ShellObject {
	label: string;
	/** The document this page shows, as the shell named it when the channel started; every call carries it. */
	document: string;
	invoke(document: string, callId: number, command: string, argsJson: string): void;
	call(document: string, callId: number, op: string, argsJson: string): void;
	answered: ShellSignal<[number, boolean, string]>;
	/** An answer too long for the channel: its payload is held at the URL, to be fetched once. */
	answeredAt: ShellSignal<[number, boolean, string]>;
	event: ShellSignal<[number, string, string]>;
	dragDrop: ShellSignal<[string]>;
}

export interface DragDropEvent {
	type: 'enter' | 'over' | 'drop' | 'leave';
	paths?: string[];
	position?: { x: number; y: number };
}

export interface WindowOptions {
	url: string;
	title: string;
	width: number;
	height: number;
	min_width: number;
	min_height: number;
	center: boolean;
	focus: boolean;
	resizable: boolean;
	decorations: boolean;
	transparent: boolean;
	shadow: boolean;
}

function parsePayload(json: string): unknown {
	if (json === '') return null;
	try {
		return JSON.parse(json);
	} catch {
		return json;
	}
}

/**
 * A held answer as fetched: always JSON, and never empty (only long answers are held). The engine
 * hands over an empty text for one longer than its longest string.
 */
function parseHeld(text: string): unknown {
	if (text === '') throw 'failed to receive the answer: it arrived empty';
	try {
		return JSON.parse(text);
	} catch {
		throw 'failed to receive the answer: it is not JSON';
	}
}

/** The text at an URL of the program's own scheme (fetch() does not serve custom schemes). */
export function fetchText(url: string): Promise<string> {
	return new Promise((resolve, reject) => {
		const request = new XMLHttpRequest();
		request.open('GET', url);
		request.onload = () => {
			if (request.status === 200) resolve(request.responseText);
			else reject(`failed to receive the answer: status ${request.status}`);
		};
		request.onerror = () => reject('failed to receive the answer');
		request.send();
	});
}

interface Pending {
	resolve: (v: unknown) => void;
	reject: (e: unknown) => void;
	/** A command: its answer settles after those of the commands called before it. */
	ordered: boolean;
}

export function createShell(connect: () => Promise<ShellObject>, fetchBody: (url: string) => Promise<string> = fetchText) {
	let ready: Promise<ShellObject> | null = null;
	let nextId = 0;
	const pending = new Map<number, Pending>();
	// The native side answers a page's commands in the order of its calls; a fetched answer must
	// not be overtaken by a shorter one that came after it.
	let commandsSettled: Promise<unknown> = Promise.resolve();

	function settle(callId: number, ok: boolean, payload: Promise<unknown>) {
		const call = pending.get(callId);
		if (!call) return;
		pending.delete(callId);
		const finish = (value: unknown) => {
			if (ok) call.resolve(value);
			else call.reject(value);
		};
		const settled = (call.ordered ? commandsSettled : Promise.resolve()).then(() => payload).then(finish, call.reject);
		if (call.ordered) commandsSettled = settled;
	}
	const listeners = new Map<number, (payload: unknown) => void>();
	const dropHandlers = new Set<(event: DragDropEvent) => void>();

	// Calls made before the channel is up wait here, in order, and go out once it is.
	function channel(): Promise<ShellObject> {
		ready ??= connect().then((shell) => {
			shell.answered.connect((callId, ok, payloadJson) =>
				settle(callId, ok, Promise.resolve(parsePayload(payloadJson)))
			);
			shell.answeredAt.connect((callId, ok, url) => {
				if (!pending.has(callId)) return;
				const value = fetchBody(url).then(parseHeld);
				value.catch(() => {}); // handled where it settles, perhaps after earlier answers
				settle(callId, ok, value);
			});
			shell.event.connect((listenerId, _name, payloadJson) => {
				listeners.get(listenerId)?.(parsePayload(payloadJson));
			});
			shell.dragDrop.connect((eventJson) => {
				const event = parsePayload(eventJson) as DragDropEvent | null;
				if (!event || typeof event.type !== 'string') return;
				for (const handler of [...dropHandlers]) handler(event);
			});
			return shell;
		});
		return ready;
	}

	async function send<T>(kind: 'invoke' | 'call', name: string, args: object): Promise<T> {
		const shell = await channel();
		const callId = ++nextId;
		return new Promise<T>((resolve, reject) => {
			pending.set(callId, { resolve: resolve as (v: unknown) => void, reject, ordered: kind === 'invoke' });
			try {
				shell[kind](shell.document, callId, name, JSON.stringify(args));
			} catch (error) {
				pending.delete(callId);
				reject(error);
			}
		});
	}

	const call = <T = unknown>(op: string, args: object = {}) => send<T>('call', op, args);

	return {
		/** One command of the program; rejects with the command's error value. */
		invoke: <T = unknown>(command: string, args: object = {}) => send<T>('invoke', command, args),
		call,
		currentLabel: async () => (await channel()).label,
		listWindows: () => call<string[]>('window.list'),
		showWindow: (label: string) => call<null>('window.show', { label }),
		hideWindow: (label: string) => call<null>('window.hide', { label }),
		centerWindow: (label: string) => call<null>('window.center', { label }),
		focusWindow: (label: string) => call<null>('window.focus', { label }),
		isMinimized: (label: string) => call<boolean>('window.is_minimized', { label }),
		hotkeyStatus: () => call<{ hotkeys: HotkeyStatus[] }>('hotkey.status'),
		setWindowSize: (label: string, width: number, height: number) =>
			call<null>('window.set_size', { label, width, height }),
		/** Resolves once the window exists, rejects with the shell's refusal. */
		createWindow: (label: string, options: WindowOptions) => call<null>('window.create', { label, ...options }),
		emitTo: (target: string, event: string, payload: unknown) =>
			call<null>('event.emit', { target, event, payload }),
		/** Listens for an event delivered to this window; resolves with the unsubscribe operation. */
		async listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
			const id = await call<number>('event.listen', { event });
			listeners.set(id, handler as (payload: unknown) => void);
			return () => {
				if (!listeners.delete(id)) return;
				call('event.unlisten', { id }).catch(() => {});
			};
		},
		/** File drag-and-drop on this view; resolves with one unsubscribe operation for all four kinds. */
		async onDragDrop(handler: (event: DragDropEvent) => void): Promise<() => void> {
			await channel();
			dropHandlers.add(handler);
			return () => {
				dropHandlers.delete(handler);
			};
		}
	};
}

export type Shell = ReturnType<typeof createShell>;

const CHANNEL_TIMEOUT_MS = 10_000;

/** What Qt's channel client is given to talk through: qt.webChannelTransport, or a wrapper of it. */
export interface Transport {
	send(message: string): void;
	onmessage: ((message: { data: unknown }) => void) | null;
}

// The channel's message type of a reply to a message that carried an id.
const RESPONSE = 10;

/**
 * The transport less the replies to messages that this page never sent, or that were answered
 * already. A document that died leaves messages behind that the shell may handle only after this
 * page has started, and the channel replies to each under the id it had in that document: this
 * page's channel client would throw on them, or take one for the reply to its own message of that id.
 */
export function ownRepliesOnly(transport: Transport): Transport {
	const awaited = new Set<number>();
	const guarded: Transport = {
		send(message) {
			// qwebchannel.js adds the id last to the messages it awaits a reply to.
			const id = /"id":(\d+)}$/.exec(message)?.[1];
			if (id !== undefined) awaited.add(Number(id));
			transport.send(message);
		},
		onmessage: null
	};
	transport.onmessage = (message) => {
		const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
		if (data?.type === RESPONSE && !awaited.delete(data.id)) return;
		guarded.onmessage?.({ data });
	};
	return guarded;
}

function connectQt(): Promise<ShellObject> {
	return new Promise((resolve, reject) => {
		const started = Date.now();
		const attempt = () => {
			const transport = (globalThis as { qt?: { webChannelTransport?: Transport } }).qt?.webChannelTransport;
			if (transport) {
				new QWebChannel(ownRepliesOnly(transport), (webChannel) => {
					const shell = webChannel.objects.shell as ShellObject | undefined;
					if (shell) resolve(shell);
					else reject(new Error('native shell object missing'));
				});
			} else if (Date.now() - started > CHANNEL_TIMEOUT_MS) {
				// Not inside the application: fail the waiting calls instead of hanging them.
				reject(new Error('native shell unavailable'));
			} else {
				setTimeout(attempt, 20);
			}
		};
		attempt();
	});
}

export const shell = createShell(connectQt);

/** The URL under which the shell serves a local file: the whole path as one component. */
export function convertFileSrc(path: string): string {
	return `fennick-file://localhost/${encodeURIComponent(path)}`;
}
