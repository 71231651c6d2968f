// One Fennick per session: a later start hands over to the running one, which brings main up as
// "Show" does, and ends with 0 without a window, a tray icon or an engine of its own; two starts at
// once leave one running.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
const stops = [];

before(async () => {
  if (!skip) await h.clearKeyring();
});
after(async () => {
  for (const stop of stops.reverse()) await stop();
});

const mainWindows = (app) => h.windowsOf(app.proc.pid, 'Fennick');
// The icon windows that the tray holds for the program (trayer embeds each in a socket of its own).
const ourTrayIcons = async () => (await h.trayIcons()).filter((i) => i.name.includes('fennick')).length;

test('a second start brings the running main up and ends with 0', { skip, timeout: 120000 }, async () => {
  const home = h.makeHome('single');
  const app = await h.launchApp(home, { label: 'single' });
  stops.push(() => app.stop());
  const page = await h.capturePage(app);
  await page.click('textarea.capture-input');
  await page.keyboard.type('写到一半');
  const [mainId] = await h.waitFor('main', async () => {
    const w = await mainWindows(app);
    return w.length ? w : false;
  });
  await h.waitFor('the tray icon', async () => (await ourTrayIcons()) === 1);

  // Hidden, then moved off the centre by the user: the hand-over shows it and centres it again.
  await h.closeWindow(mainId);
  await h.waitFor('main hidden', async () => (await mainWindows(app)).length === 0);
  const watcher = await h.watchWindows();
  stops.push(() => watcher.stop());
  const second = await h.launchApp(home, { label: 'single-second', connect: false });
  stops.push(() => second.stop());
  const exit = await h.within(30000, 'the second start to end', second.exited);
  assert.deepEqual(exit, { code: 0, signal: null });
  assert.equal(second.stderr(), '', 'the second start writes nothing');
  const [shown] = await h.waitFor('main shown again', async () => {
    const w = await mainWindows(app);
    return w.length ? w : false;
  });
  assert.equal(shown, mainId, 'the same window');
  const screen = await h.screenSize();
  const g = await h.geometry(shown);
  assert.ok(Math.abs(g.x + g.width / 2 - screen.width / 2) <= 4, `centred horizontally: ${JSON.stringify(g)}`);
  assert.equal(await page.$eval('textarea.capture-input', (t) => t.value), '写到一半', 'its page kept its text');
  assert.equal(await page.$eval('textarea.capture-input', (t) => document.activeElement === t), true);

  // Nothing of the second start was ever shown: the only window mapped meanwhile is main (or its
  // frame), and the tray has its one icon.
  const frames = new Set(watcher.events(mainId).filter((e) => e.kind === 'reparent').map((e) => e.parent));
  const mapped = watcher.all().filter((e) => e.kind === 'map' && e.id !== Number(mainId) && !frames.has(e.id));
  assert.deepEqual(mapped, [], 'no other window was mapped');
  assert.ok(watcher.events(mainId).some((e) => e.kind === 'map'), 'the watcher saw main mapped');
  assert.equal(await ourTrayIcons(), 1, 'one tray icon');
  assert.ok(app.running());

  // Shown already: a further start brings it back to the centre from where the user put it.
  await h.xdotool('windowmove', '--sync', shown, '10', '40');
  await h.waitFor('main moved away', async () => (await h.geometry(shown)).x < 100);
  const third = await h.launchApp(home, { label: 'single-third', connect: false });
  stops.push(() => third.stop());
  assert.deepEqual(await h.within(30000, 'the third start to end', third.exited), { code: 0, signal: null });
  await h.waitFor('main centred again', async () => {
    const now = await h.geometry(shown);
    return Math.abs(now.x + now.width / 2 - screen.width / 2) <= 4;
  });
  assert.equal(app.stderr().match(/^failed to .*main window.*$/m), null, app.stderr());
  await watcher.stop();
  await app.stop();
});

test('two starts at once leave one running, with its main up', { skip, timeout: 120000 }, async () => {
  const home = h.makeHome('single-race');
  await h.waitFor('no tray icon of ours', async () => (await ourTrayIcons()) === 0);
  const a = await h.launchApp(home, { label: 'race-a', connect: false });
  const b = await h.launchApp(home, { label: 'race-b', connect: false });
  stops.push(() => a.stop(), () => b.stop());
  const first = await h.within(
    60000,
    'one of the two starts to end',
    Promise.race([a.exited.then((e) => ({ ended: a, running: b, e })), b.exited.then((e) => ({ ended: b, running: a, e }))]),
  );
  assert.deepEqual(first.e, { code: 0, signal: null }, first.ended.stderr());
  assert.equal(first.ended.stderr(), '');
  const survivor = first.running;
  const [id] = await h.waitFor(
    'the survivor main',
    async () => {
      if (!survivor.running()) throw new Error(`the survivor ended too:\n${survivor.stderr()}`);
      const w = await mainWindows(survivor);
      return w.length ? w : false;
    },
    { timeout: 30000 },
  );
  // The tray icon is embedded only after the setup that registers the hotkeys has run.
  await h.waitFor('its tray icon', async () => (await ourTrayIcons()) === 1, { timeout: 20000 });
  assert.equal(survivor.stderr().match(/^failed to .*$/m), null, survivor.stderr());
  // Its hotkeys are its own: hidden, main comes back on the show hotkey.
  await h.closeWindow(id);
  await h.waitFor('main hidden', async () => (await mainWindows(survivor)).length === 0);
  await h.xdotool('key', '--clearmodifiers', 'ctrl+alt+j');
  await h.waitFor('main shown by the hotkey', async () => (await mainWindows(survivor)).length === 1);
  assert.equal(await ourTrayIcons(), 1, 'one tray icon');
});
