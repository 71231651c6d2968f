// Start: the tray icon, the capture window at its size and place, the first status and tags; a
// second instance reports its refused hotkeys and keeps running.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
let second;

before(async () => {
  if (!skip) await h.clearKeyring();
});
after(async () => {
  await second?.stop();
  await app?.stop();
});

test('start shows the tray icon and the capture window', { skip, timeout: 90000 }, async () => {
  const iconsBefore = (await h.trayIcons()).length;
  const home = h.makeHome('start');
  app = await h.launchApp(home, { label: 'start' });
  const page = await h.capturePage(app);

  await h.waitFor('a new tray icon', async () => (await h.trayIcons()).length > iconsBefore, { timeout: 15000 });

  // The page sizes the window to 540 x 560 and centres it on the screen's work area.
  const screen = await h.screenSize();
  const geo = await h.waitFor(
    'the main window at 540 x 560',
    async () => {
      const [id] = await h.windowsOf(app.proc.pid, 'Fennick');
      if (!id) return false;
      const g = await h.geometry(id);
      return g.width === 540 && g.height === 560 ? g : false;
    },
    { timeout: 15000 },
  );
  assert.ok(geo.mapped, 'main is shown');
  const centreX = geo.x + geo.width / 2;
  const centreY = geo.y + geo.height / 2;
  assert.ok(Math.abs(centreX - screen.width / 2) <= 4, `centred horizontally: ${JSON.stringify(geo)}`);
  // The tray panel and the title bar shift the vertical centre by a few tens of pixels at most.
  assert.ok(Math.abs(centreY - screen.height / 2) <= 40, `centred vertically: ${JSON.stringify(geo)}`);

  assert.equal(await h.headerStatus(page), '准备记录');
  const tags = await page.$$eval('.tag-list button', (bs) => bs.map((b) => b.textContent.trim()));
  assert.deepEqual(tags, ['思想', '方法', '行为', '表达', '技巧', '科研']);
  const options = await page.$$eval('#processor option', (os) => os.map((o) => [o.value, o.textContent.trim()]));
  assert.deepEqual(options.slice(0, 2), [
    ['auto', '自动判断'],
    ['none', '不处理'],
  ]);
  assert.equal(await page.$eval('#processor', (s) => s.value), 'auto');
  assert.equal(await page.$eval('textarea.capture-input', (t) => document.activeElement === t), true);
  await h.screenshot(page, 'main');
});

test('a second instance reports the refused hotkeys and keeps running', { skip, timeout: 60000 }, async () => {
  assert.ok(app, 'the first instance runs');
  second = await h.launchApp(app.home, { label: 'second', connect: false });
  const line = await h.waitFor(
    'the refused-hotkey line on standard error',
    () => second.stderr().split('\n').find((l) => l.startsWith('failed to register global hotkeys: ')),
    { timeout: 20000 },
  );
  assert.ok(line.length > 'failed to register global hotkeys: '.length, line);
  await h.sleep(2000);
  assert.ok(second.running(), 'the second instance is still running');
  assert.ok(app.running(), 'the first instance is still running');
});
