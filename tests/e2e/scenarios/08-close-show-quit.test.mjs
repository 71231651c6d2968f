// Closing hides every window; the tray's "Show" brings main back with its text; "Quit" exits 0
// while an AI call hangs, and the record keeps its marker.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason() || h.tlsSkipReason();
let app;
let service;

before(async () => {
  if (!skip) await h.clearKeyring();
});
after(async () => {
  await app?.stop();
  await service?.close();
});

async function closeWindow(id) {
  await h.xdotool('windowactivate', '--sync', id);
  await h.xdotool('key', '--clearmodifiers', 'alt+F4');
}

test('close hides, Show brings main back, Quit exits 0 during a hanging AI call', { skip, timeout: 120000 }, async () => {
  service = await h.fakeService(() => new Promise(() => {}));
  const home = h.makeHome('quit');
  app = await h.launchApp(home, { label: 'quit', extraEnv: { DEEPSEEK_API_KEY: 'sk-e2e-hang' } });
  const main = await h.capturePage(app);
  await main.click('textarea.capture-input');
  await main.keyboard.type('还没写完的草稿');

  await main.click('.nav-links a[href="/settings"]');
  const settings = await h.pageAt(app, '/settings');
  await h.waitForText(settings, '.actions .status', '准备就绪');
  const [settingsId] = await h.waitFor('the settings window', async () => {
    const w = await h.windowsOf(app.proc.pid, 'Fennick Settings');
    return w.length ? w : false;
  });
  const [mainId] = await h.windowsOf(app.proc.pid, 'Fennick');
  assert.ok(mainId, 'main is shown');

  await closeWindow(settingsId);
  await closeWindow(mainId);
  await h.waitFor('every window hidden', async () => {
    const a = await h.windowsOf(app.proc.pid, 'Fennick');
    const b = await h.windowsOf(app.proc.pid, 'Fennick Settings');
    return a.length === 0 && b.length === 0;
  });
  assert.ok(app.running(), 'closing windows does not end the program');

  // The program still answers after the windows closed: the tray's Show brings main back.
  await h.trayMenu(app, 0); // Show
  await h.waitFor('main shown again', async () => (await h.windowsOf(app.proc.pid, 'Fennick')).length === 1);
  assert.ok(app.running(), 'the program runs on with main shown again');
  assert.equal(await main.$eval('textarea.capture-input', (t) => t.value), '还没写完的草稿');
  assert.equal((await h.windowsOf(app.proc.pid, 'Fennick Settings')).length, 0, 'settings stays hidden');

  // A left click on the tray icon brings main up too.
  await closeWindow((await h.windowsOf(app.proc.pid, 'Fennick'))[0]);
  await h.waitFor('main hidden', async () => (await h.windowsOf(app.proc.pid, 'Fennick')).length === 0);
  await h.clickTray(app, 1);
  await h.waitFor('main shown by a left click', async () => (await h.windowsOf(app.proc.pid, 'Fennick')).length === 1);
  assert.equal(await main.$eval('textarea.capture-input', (t) => t.value), '还没写完的草稿');

  // A record whose AI call never answers.
  await main.select('#processor', 'thought_card');
  await main.click('.save-button');
  await h.waitForText(main, '.app-header .status', '已保存，AI 正在整理');
  await h.waitFor('the hanging request', () => service.requests.length === 1, { timeout: 20000 });

  await h.trayMenu(app, 2); // Quit
  const exit = await h.within(10000, 'the exit after Quit', app.exited);
  assert.deepEqual(exit, { code: 0, signal: null });
  const note = await h.readNote(home);
  assert.match(note, /^- \d\d:\d\d #思想 还没写完的草稿\n {2}<!-- fennick-processor:[0-9a-f-]{36} -->\n$/);
});
