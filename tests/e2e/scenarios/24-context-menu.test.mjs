// A right click on a page opens the editing entries, in Chinese, where there is something to edit,
// Copy over selected text, and nothing anywhere else: no Back, Reload, Save page or View page
// source, so a right click cannot throw the unsaved draft away. The menus are read as a screen
// reader reads them, from the accessibility bus; a right click that opens nothing is followed by
// one that opens a menu, which must then be the first menu shown since.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
let menus;
after(async () => {
  await app?.stop();
  await menus?.stop();
});

const EDITING = ['撤销', '重做', '-', '剪切', '复制', '粘贴', '-', '全选'];
const names = (entries) => entries.map((e) => (e === '-' ? e : e.name));

// Counts the right clicks the page got, so that one that opens nothing is known to have arrived.
const countRightClicks = (page) =>
  page.evaluate(() => {
    window.__rightClicks = 0;
    document.addEventListener('contextmenu', () => window.__rightClicks++, true);
  });

async function rightClick(page, windowTitle, c) {
  const before = menus.shown().length;
  const clicks = await page.evaluate(() => window.__rightClicks);
  if (c.select) {
    await page.$eval(c.selector, (e) => {
      const range = document.createRange();
      range.selectNodeContents(e);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
  }
  await h.clickElement(app, page, windowTitle, c.selector, 3);
  // A menu left open takes the next click itself.
  await h
    .waitFor(`the right click on ${c.name} to reach the page`, () => page.evaluate((n) => window.__rightClicks > n, clicks))
    .catch((e) => {
      throw new Error(`${e.message}; the menus shown: ${JSON.stringify(menus.shown())}`);
    });
  if (!c.entries) return;
  const menu = await h.waitFor(`a menu on ${c.name}`, () => menus.shown()[before] ?? false);
  assert.deepEqual(names(menu.entries), c.entries, `the menu on ${c.name}: ${JSON.stringify(menu.entries)}`);
  for (const [name, enabled] of Object.entries(c.enabled ?? {}))
    assert.equal(menu.entries.find((e) => e.name === name)?.enabled, enabled, `${name} on ${c.name}`);
  assert.equal(menus.shown().length, before + 1, 'one menu for one right click');
  await h.closeMenus(app);
  await h.waitFor(`the menu on ${c.name} to close`, () => menus.shown()[before].hidden);
}

test('right clicks open the editing entries in fields and nothing that could reload the page', { skip, timeout: 120000 }, async () => {
  await h.clearKeyring();
  menus = await h.watchMenus();
  app = await h.launchApp(h.makeHome('menus'), { label: 'menus', extraEnv: { QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1' } });
  const page = await h.capturePage(app);
  const draft = '还没保存的草稿';
  await page.type('textarea.capture-input', draft);
  await page.evaluate(() => (window.__sameDocument = true));
  await countRightClicks(page);

  // Each case that opens nothing comes right before one that opens a menu.
  const mainCases = [
    { name: 'the heading', selector: '.app-header h1', entries: null },
    {
      name: 'the text area',
      selector: 'textarea.capture-input',
      entries: EDITING,
      enabled: { 撤销: true, 剪切: false, 全选: true },
    },
    { name: 'a link', selector: '.nav-links a[href="/prompts"]', entries: null },
    { name: 'selected text', selector: '.app-header h1', select: true, entries: ['复制'], enabled: { 复制: true } },
  ];
  for (const c of mainCases) await rightClick(page, 'Fennick', c);

  await page.click('.nav-links a[href="/settings"]');
  const settings = await h.pageAt(app, '/settings');
  await h.waitForText(settings, '.actions .status', '准备就绪');
  await countRightClicks(settings);
  const settingsCases = [
    { name: 'the sidebar footer', selector: '.sidebar-footer', entries: null },
    { name: 'the save folder field', selector: '#save-dir', entries: EDITING, enabled: { 全选: true } },
  ];
  for (const c of settingsCases) await rightClick(settings, 'Fennick Settings', c);

  const all = menus.shown().flatMap((m) => names(m.entries));
  for (const gone of ['Back', 'Forward', 'Reload', 'Save page', 'View page source', '后退', '重新加载'])
    assert.ok(!all.includes(gone), `${gone} in a menu: ${JSON.stringify(all)}`);
  assert.equal(await page.$eval('textarea.capture-input', (t) => t.value), draft, 'the draft is kept');
  assert.equal(await page.evaluate(() => window.__sameDocument), true, 'the capture page was never loaded again');
});
