// Evaluates one expression in a page of the running program over the DevTools protocol and prints
// its value as JSON. Usage: node --experimental-websocket cdp.mjs <port> <page url> <expression>
// [seconds] (the page whose URL is exactly that, or begins with it when it ends in "*"; the whole
// call is given `seconds`, 15 by default).
const [port, wanted, expression, seconds = '15'] = process.argv.slice(2);
const matches = (url) => (wanted.endsWith('*') ? url.startsWith(wanted.slice(0, -1)) : url === wanted);
const deadline = Date.now() + Number(seconds) * 1000;

async function findPage() {
	while (Date.now() < deadline) {
		try {
			const pages = await (await fetch(`http://127.0.0.1:${port}/json`)).json();
			const page = pages.find((p) => p.type === 'page' && matches(p.url));
			if (page) return page;
		} catch {}
		await new Promise((r) => setTimeout(r, 100));
	}
	throw new Error(`no page at ${wanted}`);
}

const page = await findPage();
const ws = new WebSocket(page.webSocketDebuggerUrl);
await new Promise((resolve, reject) => {
	ws.onopen = resolve;
	ws.onerror = reject;
});
ws.onmessage = (m) => {
	const msg = JSON.parse(m.data);
	if (msg.id !== 1) return;
	ws.close();
	if (msg.result?.exceptionDetails) {
		console.log(JSON.stringify({ error: msg.result.exceptionDetails.exception?.description ?? 'exception' }));
		process.exit(3);
	}
	console.log(JSON.stringify(msg.result?.result?.value ?? null));
	process.exit(0);
};
ws.send(JSON.stringify({ id: 1, method: 'Runtime.evaluate', params: { expression, awaitPromise: true, returnByValue: true } }));
setTimeout(() => {
	console.log(JSON.stringify({ error: 'timeout' }));
	process.exit(4);
}, Math.max(1000, deadline - Date.now()));
