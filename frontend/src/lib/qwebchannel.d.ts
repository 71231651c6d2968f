declare module 'qwebchannel' {
	export class QWebChannel {
		constructor(transport: unknown, initCallback: (channel: QWebChannel) => void);
		objects: Record<string, unknown>;
	}
}
