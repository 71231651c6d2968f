// A DevTools connection straight to one page of a running program, through puppeteer-core's own
// protocol client: what the scenarios use where puppeteer's browser connection must not hold new
// windows, and, as a command, what the shell scripts and benchmarks outside node use.
//
//   node devtools.mjs <port> <page url> <expression> [seconds [event then]]
//
// prints the expression's value in the page as JSON (the page whose URL is exactly that, or begins
// with it when it ends in "*"; the whole call is given `seconds`, 15 by default). With an event
// ("Page.frameStoppedLoading") and a second expression: evaluates the first, waits for that event
// of the page (its domain enabled before), then prints the value of the second. An exception in
// the page prints {"error": …} and exits 3; no answer in time prints {"error": "timeout"} and
// exits 4.
import { Connection } from 'puppeteer-core/internal/cdp/Connection.js';
import { NodeWebSocketTransport } from 'puppeteer-core/internal/node/NodeWebSocketTransport.js';
import { pathToFileURL } from 'node:url';

const matcher = (wanted) => (url) => (wanted.endsWith('*') ? url.startsWith(wanted.slice(0, -1)) : url === wanted);

/**
 * Connects to the page at `url` of the DevTools endpoint on `port`, looking for it until `timeout`
 * ms have passed (once with 0). `evaluate(expression)` gives the expression's value; `once(event)`
 * resolves with the next event of that name (its domain enabled by the caller).
 */
export async function pageConnection(port, url, { timeout = 0, protocolTimeout = 20000 } = {}) {
  const matches = matcher(url);
  const end = Date.now() + timeout;
  let seen = [];
  for (;;) {
    try {
      const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      const target = targets.find((t) => t.type === 'page' && matches(t.url));
      if (target) {
        const transport = await NodeWebSocketTransport.create(target.webSocketDebuggerUrl);
        return connected(new Connection(target.webSocketDebuggerUrl, transport, 0, protocolTimeout));
      }
      seen = targets.map((t) => t.url);
    } catch (e) {
      if (Date.now() >= end) throw e;
    }
    if (Date.now() >= end) throw new Error(`no page at ${url}: ${seen.join(', ')}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function connected(connection) {
  return {
    send: (method, params) => connection.send(method, params),
    async evaluate(expression) {
      const { result, exceptionDetails } = await connection.send('Runtime.evaluate', {
        expression,
        awaitPromise: true,
        returnByValue: true,
      });
      if (exceptionDetails) throw new PageException(expression, exceptionDetails);
      return result.value;
    },
    once: (event) => new Promise((resolve) => connection.once(event, resolve)),
    close: () => connection.dispose(),
  };
}

class PageException extends Error {
  constructor(expression, details) {
    const description = details.exception?.description ?? details.text ?? 'exception';
    super(`${expression}: ${description}`);
    this.description = description;
  }
}

async function command([port, wanted, expression, seconds = '15', event, then]) {
  const deadline = Date.now() + Number(seconds) * 1000;
  setTimeout(() => {
    console.log(JSON.stringify({ error: 'timeout' }));
    process.exit(4);
  }, Number(seconds) * 1000);
  let page;
  try {
    page = await pageConnection(Number(port), wanted, { timeout: Math.max(0, deadline - Date.now() - 100) });
  } catch {
    // No such page before the deadline: the timer answers.
    await new Promise(() => {});
  }
  try {
    let value;
    if (event && then !== undefined) {
      await page.send(`${event.split('.')[0]}.enable`);
      const happened = page.once(event);
      await page.evaluate(expression);
      await happened;
      value = await page.evaluate(then);
    } else {
      value = await page.evaluate(expression);
    }
    console.log(JSON.stringify(value ?? null));
    process.exit(0);
  } catch (e) {
    console.log(JSON.stringify({ error: e.description ?? e.message }));
    process.exit(3);
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) await command(process.argv.slice(2));
