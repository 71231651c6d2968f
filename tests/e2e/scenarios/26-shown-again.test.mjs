// The capture window is hidden, never closed, and shows what changed while it was away when it is
// shown again: tags saved in the settings window, and records a quick append wrote for the today
// view, with the draft being written kept. An error is shown whole, its cause included.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
let home;
let main;
let witness;
let owner;

before(async () => {
  if (skip) return;
  await h.clearKeyring();
  home = h.makeHome('shown-again');
  app = await h.launchApp(home, { label: 'shown-again' });
  main = await h.capturePage(app);
  witness = await h.keyWitness();
});
after(async () => {
  await owner?.stop();
  await witness?.stop();
  await app?.stop();
});

const mainWindow = async () => (await h.windowsOf(app.proc.pid, 'Fennick'))[0];
const activeWindow = async () => (await h.xdotool('getactivewindow')).trim();

/** Ctrl+Alt+J from another window, until main is the active window. */
async function bringUp() {
  await h.pressKeys(witness, 'ctrl+alt+j', {
    untilTaken: true,
    taken: async () => {
      const id = await mainWindow();
      return !!id && (await activeWindow()) === id;
    },
  });
}

async function hideMain() {
  await h.closeWindow(await h.waitFor('main on the screen', mainWindow));
  await h.waitFor('main hidden', async () => !(await mainWindow()));
}

const tagButtons = (page) =>
  page.$$eval('.tag-list button', (bs) => bs.map((b) => [b.textContent.trim(), b.getAttribute('aria-pressed')]));

test('tags saved in the settings window reach the capture window shown again, the draft kept', { skip, timeout: 120000 }, async () => {
  await main.click('textarea.capture-input');
  await main.keyboard.type('写到一半的草稿');
  await main.click('.tag-list button:nth-child(2)'); // 方法
  await main.select('#processor', 'none');

  await main.click('.nav-links a[href="/settings"]');
  const settings = await h.pageAt(app, '/settings');
  await h.waitForText(settings, '.actions .status', '准备就绪');
  await settings.click('#tags');
  await settings.keyboard.down('Control');
  await settings.keyboard.press('KeyA');
  await settings.keyboard.up('Control');
  await settings.keyboard.type('方法, 新标签');
  await settings.click('.actions .save-button');
  await h.waitForText(settings, '.actions .status', '已保存');
  await settings.click('.close-link');
  await h.waitFor('the settings window hidden', async () => (await h.windowsOf(app.proc.pid, 'Fennick Settings')).length === 0);
  await hideMain();

  await bringUp();
  await h.waitFor('the saved tags in the capture pane', async () =>
    JSON.stringify(await tagButtons(main)) === JSON.stringify([['方法', 'true'], ['新标签', 'false']]),
  );
  assert.equal(await main.$eval('textarea.capture-input', (t) => t.value), '写到一半的草稿');
  assert.equal(await main.$eval('#processor', (s) => s.value), 'none');
  assert.equal(await h.headerStatus(main), '准备记录');
});

test('the today view shown again lists what a quick append wrote meanwhile', { skip, timeout: 120000 }, async () => {
  const date = h.localDate();
  await main.click('.view-tabs button:nth-child(2)');
  await h.waitForText(main, '.inbox-toolbar .status', `${date} · 今天还没有记录`);

  // Hidden meanwhile, and brought up again by its hotkey.
  await hideMain();
  owner = await h.ownClipboard({ text: '窗口藏着时追加' });
  let mark = h.notificationMark();
  await h.pressKeys(witness, 'ctrl+alt+v', { untilTaken: true, taken: () => h.notificationsSince(mark).length > 0 });
  await h.waitForNotification(mark, '已追加到今日记录');
  await owner.stop();
  await bringUp();
  await h.waitForText(main, '.inbox-toolbar .status', `${date} · 今日 1 条`);
  assert.equal(await main.$eval('.record-card .record-title', (t) => t.textContent.trim()), '窗口藏着时追加');

  // Shown all along behind another window, and focused again by its hotkey.
  owner = await h.ownClipboard({ text: '窗口在后面时追加' });
  mark = h.notificationMark();
  await h.pressKeys(witness, 'ctrl+alt+v', { untilTaken: true, taken: () => h.notificationsSince(mark).length > 0 });
  await h.waitForNotification(mark, '已追加到今日记录');
  await owner.stop();
  assert.ok(await mainWindow(), 'main was never hidden');
  await bringUp();
  await h.waitForText(main, '.inbox-toolbar .status', `${date} · 今日 2 条`);
  assert.equal(await main.$eval('.record-card .record-title', (t) => t.textContent.trim()), '窗口在后面时追加');
  await main.click('.view-tabs button:nth-child(1)');
});

/** Checks that the element reads `expected`, all of it in view: nothing cut off or scrolled away. */
async function assertShownWhole(page, selector, expected) {
  const seen = await page.$eval(selector, (e) => ({
    text: e.textContent.trim(),
    width: [e.scrollWidth, e.clientWidth],
    height: [e.scrollHeight, e.clientHeight],
  }));
  assert.equal(seen.text, expected);
  assert.ok(seen.width[0] <= seen.width[1] && seen.height[0] <= seen.height[1], `${selector}: ${JSON.stringify(seen)}`);
}

test('a file in place of the notes folder is told with its cause, in full', { skip, timeout: 120000 }, async () => {
  const date = h.localDate();
  const kept = `${home.saveDir}.kept`;
  fs.renameSync(home.saveDir, kept);
  fs.writeFileSync(home.saveDir, 'x\n');
  try {
    // The draft of the first test, saved at last.
    await main.click('.save-button');
    const saveError = `failed to create storage directory ${home.saveDir}: Not a directory`;
    await h.waitForText(main, '.app-header .status', saveError);
    await assertShownWhole(main, '.app-header .status', saveError);
    assert.equal(await main.$eval('textarea.capture-input', (t) => t.value), '写到一半的草稿', 'the text is kept');

    await main.click('.view-tabs button:nth-child(2)');
    const readError = `failed to read today note ${home.notePath()}: Not a directory`;
    await h.waitForText(main, '.inbox-toolbar .status', `${date} · ${readError}`);
    await assertShownWhole(main, '.inbox-toolbar .status', `${date} · ${readError}`);
    await assertShownWhole(main, '.app-header .status', readError);
    await h.screenshot(main, 'shown-again-errors', { app, title: 'Fennick' });
  } finally {
    fs.rmSync(home.saveDir);
    fs.renameSync(kept, home.saveDir);
  }
  await main.click('.view-tabs button:nth-child(1)');
  await main.click('.save-button');
  await h.waitForText(main, '.app-header .status', '已保存');
  await main.click('.view-tabs button:nth-child(2)');
  await h.waitForText(main, '.inbox-toolbar .status', `${date} · 今日 3 条`);
  assert.equal(await main.$eval('.record-card .record-title', (t) => t.textContent.trim()), '写到一半的草稿');
});
