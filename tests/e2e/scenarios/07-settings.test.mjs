// The settings page and the prompt editor: load, edit, save, the bytes of settings.json, the last
// save winning field by field across the two pages, the settings window hidden on close and shown
// again at the page asked for, and a changed hotkey taking effect after a restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
let home;
let witness;

before(async () => {
  if (skip) return;
  await h.clearKeyring();
  home = h.makeHome('settings');
});
after(async () => {
  await witness?.stop();
  await app?.stop();
});

const KEYS = ['save_dir', 'hotkeys', 'tags', 'ai', 'processors', 'daily_summary'];

function readSettings() {
  const raw = fs.readFileSync(home.settingsPath, 'utf8');
  const parsed = JSON.parse(raw);
  // Pretty JSON, two spaces a level, keys in their declared order, no line break at the end.
  assert.equal(raw, JSON.stringify(parsed, null, 2));
  assert.deepEqual(Object.keys(parsed), KEYS);
  assert.deepEqual(Object.keys(parsed.ai), ['enabled', 'api_key', 'model', 'active_prompt_id', 'prompts']);
  return parsed;
}

async function replaceValue(page, selector, value) {
  await page.click(selector);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  if (value) await page.keyboard.type(value);
}

async function save(page) {
  await page.click('.actions .save-button');
  await h.waitForText(page, '.actions .status', '已保存');
}

test('settings and prompts: edit, save, merge', { skip, timeout: 150000 }, async () => {
  app = await h.launchApp(home, { label: 'settings' });
  const main = await h.capturePage(app);
  await main.click('.nav-links a[href="/settings"]');
  let page = await h.pageAt(app, '/settings');
  await h.waitForText(page, '.actions .status', '准备就绪');

  // The settings window: undecorated, 960 x 680, centred.
  const screen = await h.screenSize();
  const geo = await h.waitFor('the settings window at 960 x 680', async () => {
    const [id] = await h.windowsOf(app.proc.pid, 'Fennick Settings');
    if (!id) return false;
    const g = await h.geometry(id);
    return g.width === 960 && g.height === 680 ? g : false;
  });
  assert.ok(Math.abs(geo.x + geo.width / 2 - screen.width / 2) <= 4, JSON.stringify(geo));

  // Loaded: the defaults of a fresh home.
  assert.equal(await page.$eval('#save-dir', (i) => i.value), home.saveDir);
  assert.equal(await page.$eval('#tags', (t) => t.value), '思想, 方法, 行为, 表达, 技巧, 科研');
  assert.equal(await page.$eval('#model', (s) => s.value), 'deepseek-v4-flash');
  assert.equal(await page.$eval('#daily-summary-time', (i) => i.value), '00:10');
  assert.equal(fs.existsSync(home.settingsPath), false, 'nothing is written before the first save');

  // General settings.
  const notes = path.join(home.home, 'Notes');
  await replaceValue(page, '#save-dir', notes);
  await replaceValue(page, '#tags', '思想, 工作 ,, #阅读');
  await page.click('#show-capture');
  await h.waitForText(page, '.actions .status', '请按下第三个键');
  await page.keyboard.press('KeyK');
  await h.waitForText(page, '.actions .status', '已设置快捷键：Ctrl+Alt+K');
  assert.equal(await page.$eval('#show-capture .key-chip.primary', (e) => e.textContent.trim()), 'K');
  await save(page);
  let s = readSettings();
  assert.equal(s.save_dir, notes);
  assert.deepEqual(s.tags, ['思想', '工作', '阅读']);
  assert.deepEqual(s.hotkeys, { show_capture: 'Ctrl+Alt+K', quick_append_clipboard: 'Ctrl+Alt+V' });
  assert.equal(s.ai.api_key, null);
  assert.equal(await page.$eval('#tags', (t) => t.value), '思想, 工作, 阅读');
  await h.screenshot(page, 'settings', { app, title: 'Fennick Settings' });

  // The prompt editor: a change stored elsewhere meanwhile survives its save.
  await page.click('.settings-nav a[href="/prompts"]');
  page = await h.pageAt(app, '/prompts');
  await page.waitForSelector('#processor-name');
  await h.waitForText(page, '.actions .status', '准备就绪');
  assert.equal(await page.$eval('#processor-name', (i) => i.value), '思想卡片');
  const external = readSettings();
  external.daily_summary.run_after = '07:30';
  fs.writeFileSync(home.settingsPath, JSON.stringify(external, null, 2));
  await replaceValue(page, '#processor-name', '思想卡片（改）');
  await page.click('#processor-prompt');
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  await page.keyboard.type('\n附加要求');
  await save(page);
  s = readSettings();
  const card = s.processors.items.find((i) => i.id === 'thought_card');
  assert.equal(card.name, '思想卡片（改）');
  assert.ok(card.prompt.endsWith('\n附加要求'), card.prompt);
  assert.equal(s.daily_summary.run_after, '07:30', 'a field the editor does not own keeps its stored value');
  assert.equal(s.save_dir, notes);
  assert.deepEqual(s.tags, ['思想', '工作', '阅读']);
  assert.equal(s.hotkeys.show_capture, 'Ctrl+Alt+K');
  await h.screenshot(page, 'prompt-editor', { app, title: 'Fennick Settings' });

  // Back on the settings page (loaded anew): its save keeps the editor's processors.
  await page.click('.settings-nav a[href="/settings"]');
  page = await h.pageAt(app, '/settings');
  await h.waitForText(page, '.actions .status', '准备就绪');
  assert.equal(await page.$eval('#daily-summary-time', (i) => i.value), '07:30');
  await replaceValue(page, '#tags', '思想, 生活');
  await save(page);
  s = readSettings();
  assert.deepEqual(s.tags, ['思想', '生活']);
  assert.equal(s.processors.items.find((i) => i.id === 'thought_card').name, '思想卡片（改）');
  assert.equal(s.daily_summary.run_after, '07:30');
});

test('closed, the settings window comes back for Prompts: the same window, at /prompts', { skip, timeout: 60000 }, async () => {
  assert.ok(app, 'the first test ran');
  const shown = async () => {
    const w = await h.windowsOf(app.proc.pid, 'Fennick Settings');
    return w.length ? w : false;
  };
  const [id] = await h.waitFor('the settings window', shown);
  await h.closeWindow(id);
  await h.waitFor('the settings window hidden', async () => !(await shown()));
  assert.ok(app.running(), 'closing it does not end the program');

  const main = await h.capturePage(app);
  await main.click('.nav-links a[href="/prompts"]');
  assert.deepEqual(await h.waitFor('the settings window shown again', shown), [id], 'the same window');
  const page = await h.pageAt(app, '/prompts');
  await h.waitForText(page, '.actions .status', '准备就绪');
  assert.deepEqual(await h.allWindowsOf(app.proc.pid, 'Fennick Settings'), [id], 'no new window, shown or hidden');
});

test('the changed hotkey takes effect after a restart', { skip, timeout: 120000 }, async () => {
  assert.ok(app, 'the first test ran');
  const mainVisible = async () => (await h.windowsOf(app.proc.pid, 'Fennick')).length > 0;
  const hideMain = async () => {
    const [id] = await h.windowsOf(app.proc.pid, 'Fennick');
    await h.xdotool('windowactivate', '--sync', id);
    await h.xdotool('key', '--clearmodifiers', 'alt+F4');
    await h.waitFor('main to be hidden', async () => !(await mainVisible()));
  };

  // A combination the program does not grab lands in the witness window; one it grabs shows main.
  witness = await h.keyWitness();
  const press = (keys, options) => h.pressKeys(witness, keys, { taken: mainVisible, ...options });

  // Still the old hotkeys in this run.
  await hideMain();
  assert.equal(await press('ctrl+alt+k'), 'free', 'nobody takes Ctrl+Alt+K');
  assert.equal(await mainVisible(), false, 'Ctrl+Alt+K does nothing before the restart');
  assert.equal(await press('ctrl+alt+j'), 'taken');
  await h.waitFor('Ctrl+Alt+J to show main', mainVisible);

  await app.stop();
  app = await h.launchApp(home, { label: 'settings-restart' });
  const page = await h.capturePage(app);
  // The page shows the built-in tags until its settings have come.
  const tags = () => page.$$eval('.tag-list button', (bs) => bs.map((b) => b.textContent.trim()));
  await h.waitFor('the saved tags', async () => (await tags()).join() === '思想,生活').catch(() => {});
  assert.deepEqual(await tags(), ['思想', '生活'], 'the capture page shows the saved tags');
  // The saved folder receives the next capture.
  await page.select('#processor', 'none');
  await page.click('textarea.capture-input');
  await page.keyboard.type('新目录里的记录');
  await page.click('.save-button');
  await h.waitForText(page, '.app-header .status', '已保存');
  const note = fs.readFileSync(path.join(home.home, 'Notes', `${h.localDate()}.md`), 'utf8');
  assert.match(note, /^- \d\d:\d\d 新目录里的记录\n$/);
  assert.equal(fs.existsSync(home.notePath()), false, 'nothing in the old folder');
  // The grabs are in place once the new hotkey has shown main.
  await hideMain();
  assert.equal(await press('ctrl+alt+k', { untilTaken: true }), 'taken');
  await hideMain();
  assert.equal(await press('ctrl+alt+j'), 'free', 'nobody takes Ctrl+Alt+J');
  assert.equal(await mainVisible(), false, 'Ctrl+Alt+J no longer shows main');
  assert.equal(await press('ctrl+alt+k'), 'taken');
  await h.waitFor('Ctrl+Alt+K to show main', mainVisible);
});
