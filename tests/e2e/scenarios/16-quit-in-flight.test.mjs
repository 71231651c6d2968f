// Quitting while the page's saves, reads and notifications are still in flight (a notification
// service that answers late) ends the program cleanly, round after round, and leaves the note whole:
// through the tray's Quit, and through the signals a logout or a terminal sends.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
const stops = [];
after(async () => {
  for (const stop of stops.reverse()) await stop();
});

const ROUNDS = 4;

/** Keeps the page calling, every few milliseconds, until the page is gone. */
async function flood(page) {
  await h.invoke(page, 'greet', { name: 'e2e' }); // the test's own channel is up
  await page.evaluate(async () => {
    const shell = await window.__fennickE2eShell;
    let id = 500000;
    let n = 0;
    const request = () => ({ content: `quit race ${n++}`, tags: [], source_type: 'text', processor_id: 'none' });
    setInterval(() => {
      shell.call(shell.document, ++id, 'notification.show', JSON.stringify({ body: 'in flight' }));
      shell.invoke(shell.document, ++id, 'save_text_record', JSON.stringify({ request: request() }));
      shell.invoke(shell.document, ++id, 'save_image_record', JSON.stringify({ request: { source_file_path: '/nonexistent.png', note: '', tags: [] } }));
      shell.invoke(shell.document, ++id, 'get_today_inbox', '{}');
      shell.invoke(shell.document, ++id, 'get_settings', '{}');
    }, 5);
  });
}

/**
 * Starts the program on `home` with the bus, floods it with calls until saves land in the note,
 * quits it with `quit(app)` and checks the clean exit.
 */
async function quitInFlight(home, bus, label, quit) {
  const app = await h.launchApp(home, {
    label,
    // Freed memory is overwritten at once, so that a call into a window already gone fails
    // every time instead of by chance.
    extraEnv: { DBUS_SESSION_BUS_ADDRESS: bus.address, GLIBC_TUNABLES: 'glibc.malloc.perturb=165' },
  });
  stops.push(() => app.stop());
  const page = await h.capturePage(app);
  const before = fs.existsSync(home.notePath()) ? fs.readFileSync(home.notePath(), 'utf8').split('\n').length : 0;
  await flood(page);
  await h.waitFor('saves landing in the note', () => fs.readFileSync(home.notePath(), 'utf8').split('\n').length > before + 50, {
    timeout: 30000,
  });

  await quit(app);
  const exit = await h.within(20000, `the exit, ${label}`, app.exited);
  assert.deepEqual(exit, { code: 0, signal: null }, `${label}:\n${app.stderr().slice(-3000)}`);
  assert.doesNotMatch(app.stderr(), /AddressSanitizer|runtime error|Segmentation/, label);
}

/** The note holds whole records of the flood only. */
function assertNoteWhole(home) {
  const lines = fs.readFileSync(home.notePath(), 'utf8').split('\n');
  assert.equal(lines.pop(), '', 'the note ends with a whole line');
  for (const line of lines) assert.match(line, /^- \d\d:\d\d quit race \d+$/);
}

/** A home and a bus of its own whose notification service answers each call only after a while. */
async function setUp(name) {
  await h.clearKeyring();
  const home = h.makeHome(name);
  const bus = await h.privateBus(home.home);
  stops.push(bus.stop);
  stops.push(await h.hangingService(bus.address, 'org.freedesktop.Notifications', 0.3));
  return { home, bus };
}

test('quitting with calls in flight exits 0 every time', { skip, timeout: 240000 }, async () => {
  const { home, bus } = await setUp('quit-in-flight');
  for (let round = 1; round <= ROUNDS; round++)
    await quitInFlight(home, bus, `quit-in-flight-${round}`, (app) => h.trayMenu(app, 2)); // Quit
  assertNoteWhole(home);
});

// A logout or `kill` (SIGTERM), Ctrl+C in the terminal it was started from (SIGINT) and that
// terminal going away (SIGHUP) take the same way out.
test('a termination signal with calls in flight quits as Quit does', { skip, timeout: 240000 }, async () => {
  const { home, bus } = await setUp('signal-in-flight');
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP'])
    await quitInFlight(home, bus, `${signal.toLowerCase()}-in-flight`, (app) => app.proc.kill(signal));
  assertNoteWhole(home);
});
