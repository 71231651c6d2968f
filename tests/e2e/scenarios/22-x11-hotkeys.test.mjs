// The hotkeys as X11 key grabs: the show hotkey works with NumLock on; configured hotkeys that
// cannot be parsed give way to the defaults, both at once, and our own two on one combination are
// refused, each said in one line; a combination another program holds is named with the hotkey
// left unregistered after it; without X11 the hotkeys fail with one clear line and start-up
// goes on.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
let witness;

before(async () => {
  if (skip) return;
  await h.clearKeyring();
  witness = await h.keyWitness();
});
afterEach(async () => {
  await app?.stop();
  app = null;
});
after(async () => witness?.stop());

const mainShown = async () => (await h.windowsOf(app.proc.pid, 'Fennick')).length === 1;
async function closeMain() {
  await h.closeWindow((await h.windowsOf(app.proc.pid, 'Fennick'))[0]);
  await h.waitFor('main hidden', async () => !(await mainShown()));
}

/** Starts the program and waits for main; then Ctrl+Alt+J, pressed until the grab is in place, shows it again. */
async function startUntilShowWorks(home, label) {
  app = await h.launchApp(home, { label });
  await h.capturePage(app);
  await h.waitFor('main', mainShown);
  await closeMain();
  assert.equal(await h.pressKeys(witness, 'ctrl+alt+j', { untilTaken: true, taken: mainShown }), 'taken');
  await h.waitFor('Ctrl+Alt+J to show main', mainShown);
}

test('the show hotkey works with NumLock on', { skip, timeout: 60000 }, async () => {
  await startUntilShowWorks(h.makeHome('numlock'), 'numlock');
  await closeMain();
  await witness.focus();
  const mark = witness.keys().length;
  await h.xdotool('key', 'Num_Lock');
  try {
    // With NumLock on, the keypad's End key gives its digit.
    assert.equal(await h.waitFor('NumLock at the witness', () => witness.keys()[mark]), 'numlock');
    await h.xdotool('key', 'KP_End');
    assert.equal(await h.waitFor('the keypad key at the witness', () => witness.keys()[mark + 1]), '1+num');
    await h.xdotool('key', 'ctrl+alt+j');
    await h.waitFor('main shown by Ctrl+Alt+J with NumLock on', mainShown);
  } finally {
    await h.xdotool('key', 'Num_Lock');
  }
});

const PARSE_FAILED = 'failed to parse configured hotkeys, using defaults: unknown key `Nope` in hotkey `Ctrl+Alt+Nope`';
// name, the configured show and quick-append hotkeys, the one line on standard error
const CONFIGURED = [
  ['a show hotkey that cannot be parsed', 'Ctrl+Alt+Nope', 'Ctrl+Alt+K', PARSE_FAILED],
  ['a quick-append hotkey that cannot be parsed', 'Ctrl+Alt+K', 'Ctrl+Alt+Nope', PARSE_FAILED],
  [
    'both on one combination',
    'Ctrl+Alt+J',
    'alt+ctrl+j',
    'failed to register global hotkeys: hotkey alt+ctrl+j is already registered by this program',
  ],
];
for (const [name, show, quick, line] of CONFIGURED) {
  test(`configured hotkeys, ${name}: Ctrl+Alt+J shows main, one line says why`, { skip, timeout: 60000 }, async () => {
    const home = h.makeHome('configured-hotkeys');
    h.writeSettings(home, { hotkeys: { show_capture: show, quick_append_clipboard: quick } });
    // Once the hotkey works, set-up has written every line it writes.
    await startUntilShowWorks(home, 'configured-hotkeys');
    assert.deepEqual(app.stderr().match(/^failed to.*$/gm), [line]);
  });
}

// The registry stops at the first refusal: the line names the hotkey left unregistered after it,
// and the settings page says the same under each recorder.
test('another program holds Ctrl+Alt+J: one line names both hotkeys, and the settings page shows it', { skip, timeout: 60000 }, async () => {
  const holder = await h.helperProcess(['grab', 'j'], 'the holder of Ctrl+Alt+J');
  try {
    app = await h.launchApp(h.makeHome('held'), { label: 'held' });
    const line =
      'failed to register global hotkeys: hotkey Ctrl+Alt+J is already registered by another program, so hotkey Ctrl+Alt+V is not registered either';
    await h.waitFor('the hotkey line', () => app.stderr().includes(`${line}\n`), { timeout: 20000 });
    assert.deepEqual(app.stderr().match(/^failed to.*$/gm), [line]);
    const main = await h.capturePage(app);
    await main.click('.nav-links a[href="/settings"]');
    const page = await h.pageAt(app, '/settings');
    await h.waitForText(page, '#show-capture-note', 'Ctrl+Alt+J 已被其他程序占用。请换一个按键，重启 Fennick 后生效。');
    assert.equal(await h.text(page, '#append-clipboard-note'), '没有注册：前一个快捷键未能注册。');
  } finally {
    await holder.stop();
  }
});

test('without X11 the hotkeys fail with a clear line and start-up goes on', { skip, timeout: 60000 }, async () => {
  app = await h.launchApp(h.makeHome('no-x11'), { label: 'no-x11', extraEnv: { QT_QPA_PLATFORM: 'offscreen' } });
  await h.waitFor(
    'the hotkey line',
    () => /^failed to register global hotkeys: global hotkeys need an X11 display/m.test(app.stderr()),
    { timeout: 20000 },
  );
  // It goes on: its page answers.
  const page = await h.capturePage(app);
  const answer = await h.invoke(page, 'greet', { name: 'e2e' });
  assert.equal(answer.ok, true, answer.payload);
  assert.ok(app.running(), 'the program keeps running');
});
