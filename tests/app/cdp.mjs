// Evaluates one expression in a page of the running program over the DevTools protocol and prints
// its value as JSON. Usage: node --experimental-websocket cdp.mjs <port> <page url> <expression>
// [seconds [event then]] (the page whose URL is exactly that, or begins with it when it ends in
// "*"; the whole call is given `seconds`, 15 by default). With an event ("Page.frameStoppedLoading")
// and a second expression: evaluates the first, waits for that event of the page (its domain
// enabled before), then prints the value of the second.
const [port, wanted, expression, seconds = '15', event, then] = process.argv.slice(2);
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
let nextId = 0;
const answers = new Map();
let awaited = null;
ws.onmessage = (m) => {
	const msg = JSON.parse(m.data);
	if (msg.method && msg.method === event && awaited) awaited();
	const answer = answers.get(msg.id);
	if (answer) {
		answers.delete(msg.id);
		answer(msg);
	}
};
const send = (method, params = {}) =>
	new Promise((resolve) => {
		const id = ++nextId;
		answers.set(id, resolve);
		ws.send(JSON.stringify({ id, method, params }));
	});
const evaluate = (text) => send('Runtime.evaluate', { expression: text, awaitPromise: true, returnByValue: true });

setTimeout(() => {
	console.log(JSON.stringify({ error: 'timeout' }));
	process.exit(4);
}, Math.max(1000, deadline - Date.now()));

let msg;
if (event && then !== undefined) {
	await send(`${event.split('.')[0]}.enable`);
	const happened = new Promise((resolve) => (awaited = resolve));
	await evaluate(expression);
	await happened;
	msg = await evaluate(then);
} else {
	msg = await evaluate(expression);
}
ws.close();
if (msg.result?.exceptionDetails) {
	console.log(JSON.stringify({ error: msg.result.exceptionDetails.exception?.description ?? 'exception' }));
	process.exit(3);
}
console.log(JSON.stringify(msg.result?.result?.value ?? null));
process.exit(0);
