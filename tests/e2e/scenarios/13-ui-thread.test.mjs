// The UI thread never waits: with the credential store hanging, or a large note being read, the
// shell's own operations and `greet` are answered at once, and the pending commands answer later.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
const stops = [];
after(async () => {
  for (const stop of stops.reverse()) await stop();
});

/**
 * `greet` and two window operations, round after round while `pending()` holds (at most 8
 * rounds, two frames of the page apart): how many answers came meanwhile and the slowest of them
 * in ms.
 */
async function shellAnswersWhile(page, pending) {
  let slowest = 0;
  let answered = 0;
  for (let i = 0; i < 8 && pending(); i++) {
    for (const [kind, name, args] of [
      ['invoke', 'greet', { name: 'e2e' }],
      ['call', 'window.list', {}],
      ['call', 'window.center', { label: 'main' }],
    ]) {
      const answer = await h.within(5000, `${name} while the command waits`, h.bridgeCall(page, kind, name, args));
      assert.equal(answer.ok, true, `${name}: ${answer.payload}`);
      if (!pending()) break;
      slowest = Math.max(slowest, answer.ms);
      answered++;
    }
    await h.frames(page);
  }
  return { slowest, answered };
}

/** A call through the page's bridge, with whether it has been answered yet. */
function started(page, kind, name, args = {}) {
  const call = { settled: false };
  call.answer = h.bridgeCall(page, kind, name, args).finally(() => (call.settled = true));
  call.answer.catch(() => {});
  return call;
}

test('a hanging credential store holds no other call', { skip, timeout: 120000 }, async () => {
  const home = h.makeHome('hanging-store');
  // Settings without a key in the file: every load asks the credential store.
  h.writeSettings(home);
  // A session bus of its own that activates nothing, so that no keyring answers until the hanging
  // one below takes the name.
  const bus = await h.privateBus(home.home);
  stops.push(bus.stop);
  const app = await h.launchApp(home, { label: 'hanging-store', extraEnv: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  stops.push(() => app.stop());
  const page = await h.capturePage(app);

  const store = await h.hangingService(bus.address, 'org.freedesktop.secrets');
  stops.push(store);
  const settings = started(page, 'invoke', 'get_settings');
  // The store holds the call that get_settings waits for.
  await h.waitFor('the credential store to hold a call', () =>
    store
      .output()
      .split('\n')
      .some((l) => l.startsWith('held ')),
  );
  const { slowest, answered } = await shellAnswersWhile(page, () => !settings.settled);
  assert.ok(answered >= 6, `${answered} answers came while get_settings waited for the store`);
  assert.ok(slowest < 100, `the slowest answer took ${slowest.toFixed(1)} ms`);
  assert.ok(app.running());
});

test('a large note is read while every other call is answered', { skip, timeout: 120000 }, async () => {
  await h.clearKeyring();
  const home = h.makeHome('large-note');
  fs.mkdirSync(home.saveDir, { recursive: true });
  // Lines that are no records: reading and parsing them takes the time, the answer stays small.
  const line = `${'plain text that is no record, '.repeat(4)}\n`;
  fs.writeFileSync(home.notePath(), line.repeat(Math.ceil((60 * 1024 * 1024) / line.length)));
  const app = await h.launchApp(home, { label: 'large-note' });
  stops.push(() => app.stop());
  const page = await h.capturePage(app);

  const inbox = started(page, 'invoke', 'get_today_inbox');
  const { slowest, answered } = await shellAnswersWhile(page, () => !inbox.settled);
  const read = await h.within(60000, 'get_today_inbox of the large note', inbox.answer);
  assert.equal(read.ok, true, read.payload);
  assert.deepEqual(JSON.parse(read.payload).records, []);
  assert.ok(answered >= 3, `${answered} answers came while the note was read (${read.ms.toFixed(0)} ms)`);
  assert.ok(slowest < 100, `the slowest answer took ${slowest.toFixed(1)} ms beside a read of ${read.ms.toFixed(0)} ms`);
});
