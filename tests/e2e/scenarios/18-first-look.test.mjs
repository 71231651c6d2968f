// What a new user meets first: main shown at its size without a jump, Ctrl+Enter right after a tag
// chip, the settings window's footer and the prompt editor's model select, the engine's language,
// and a clipboard that holds HTML alone.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
let home;
let watcher;
let owner;
let page;

before(async () => {
  if (skip) return;
  await h.clearKeyring();
  watcher = await h.watchWindows();
  home = h.makeHome('first-look');
  app = await h.launchApp(home, { label: 'first-look' });
  page = await h.capturePage(app);
});
after(async () => {
  await owner?.stop();
  await watcher?.stop();
  await app?.stop();
});

const mainId = async () =>
  h.waitFor('main', async () => {
    const [id] = await h.windowsOf(app.proc.pid, 'Fennick');
    return id ?? false;
  });

async function settingsPage() {
  const s = await h.pageAt(app, '/settings');
  await h.waitForText(s, '.actions .status', '准备就绪');
  return s;
}

test('Ctrl+Enter right after clicking a tag chip saves with that tag', { skip, timeout: 60000 }, async () => {
  await h.screenshot(page, 'first-look-main', { app, title: 'Fennick' });
  await page.click('textarea.capture-input');
  await page.keyboard.type('想到就记');
  await page.click('.tag-list button:nth-child(2)'); // 方法, which now holds the focus
  assert.equal(await page.$eval('.tag-list button:nth-child(2)', (b) => document.activeElement === b), true);
  await h.xdotool('windowactivate', '--sync', await mainId());
  await h.xdotool('key', '--clearmodifiers', 'ctrl+Return');
  await h.waitForText(page, '.app-header .status', '已保存');
  assert.match(await h.readNote(home), /^- \d\d:\d\d #方法 想到就记\n$/);
  assert.equal(await page.$eval('.tag-list button:nth-child(2)', (b) => b.getAttribute('aria-pressed')), 'false');
  assert.equal(await page.$eval('textarea.capture-input', (t) => t.value), '');
});

test('a clipboard of HTML alone is saved as Markdown', { skip, timeout: 60000 }, async () => {
  owner = await h.ownClipboard({ html: '<p>只有 <b>HTML</b> 的剪贴板</p>' });
  const targets = await h.clipboardTargets();
  assert.ok(targets.includes('text/html'), targets.join(','));
  assert.ok(!targets.some((t) => /^(text\/plain|UTF8_STRING|STRING|TEXT)/.test(t)), `no text target: ${targets}`);
  await page.click('.button-group .secondary-button:nth-child(2)'); // 剪贴板
  await h.waitForText(page, '.app-header .status', '已保存剪贴板');
  assert.match(await h.readNote(home), /\n- \d\d:\d\d #剪贴板 只有 \*\*HTML\*\* 的剪贴板\n$/);
  await owner.stop();
  owner = null;
});

test('the engine speaks the interface language: the time field reads 00:10', { skip, timeout: 60000 }, async () => {
  await page.click('.nav-links a[href="/settings"]');
  const s = await settingsPage();
  await s.$eval('#daily-summary-time', (e) => e.scrollIntoView({ block: 'center' }));
  await h.screenshot(s, 'first-look-settings', { app, title: 'Fennick Settings' });
  const lang = await s.evaluate(() => [
    document.documentElement.lang,
    navigator.language,
    new Intl.DateTimeFormat().resolvedOptions().locale,
  ]);
  assert.deepEqual(lang, ['zh-CN', 'zh-CN', 'zh-CN']);
  // What the field shows lives in its own (user-agent) shadow tree, which DevTools can read.
  const cdp = await s.target().createCDPSession();
  const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true });
  const find = (n) => {
    const a = n.attributes ?? [];
    if (n.nodeName === 'INPUT' && a[a.indexOf('id') + 1] === 'daily-summary-time' && a.includes('id')) return n;
    for (const c of [...(n.children ?? []), ...(n.shadowRoots ?? [])]) {
      const f = find(c);
      if (f) return f;
    }
    return null;
  };
  const field = find(root);
  assert.ok(field?.shadowRoots?.length, 'the time field and its shadow tree');
  const texts = [];
  const collect = (n) => {
    if (n.nodeType === 3 && n.nodeValue.trim()) texts.push(n.nodeValue.trim());
    for (const c of [...(n.children ?? []), ...(n.shadowRoots ?? [])]) collect(c);
  };
  field.shadowRoots.forEach(collect);
  await cdp.detach();
  const shown = texts.join('');
  assert.equal(await s.$eval('#daily-summary-time', (i) => i.value), '00:10');
  // zh-CN writes times on the 24-hour clock (in English the field read "12:10 AM").
  assert.equal(shown, '00:10');
});

// Boxes in the settings page: the footer's top edge and each control's.
const footerAndControls = (s) =>
  s.evaluate(() => {
    const footer = document.querySelector('.actions.footer').getBoundingClientRect();
    const controls = [...document.querySelectorAll('.setting-row')].map((row) => {
      const c = row.querySelector('input, select, textarea, button');
      const b = c.getBoundingClientRect();
      return { id: c.id, top: b.top, bottom: b.bottom };
    });
    return { footerTop: footer.top, controls };
  });

test('the settings footer covers no field at the bottom and none reached by Tab', { skip, timeout: 60000 }, async () => {
  const s = await settingsPage();
  await s.$eval('.settings-content', (c) => (c.scrollTop = c.scrollHeight));
  await h.waitFor('scrolled to the bottom', () =>
    s.$eval('.settings-content', (c) => c.scrollTop > 0 && c.scrollTop + c.clientHeight >= c.scrollHeight - 1),
  );
  const atBottom = await footerAndControls(s);
  const visible = atBottom.controls.filter((c) => c.bottom > 0);
  assert.ok(visible.length >= 3, JSON.stringify(atBottom));
  for (const c of visible) assert.ok(c.bottom <= atBottom.footerTop, `${c.id} under the footer: ${JSON.stringify(atBottom)}`);
  await h.screenshot(s, 'first-look-settings-bottom', { app, title: 'Fennick Settings' });

  // Each field reached by Tab while the next one lies under the footer stops above it. (The
  // hotkey recorders take Tab as a key, so the walk starts after them.)
  const ids = ['tags', 'default-manual-processor', 'default-quick-append-processor', 'processor-editor', 'processor-enabled', 'processor-prompt'];
  for (let i = 1; i < ids.length; i++) {
    // The field before it sits just above the footer, so this one starts out under it.
    await s.$eval(
      '.settings-content',
      (c, prev) => {
        const footer = document.querySelector('.actions.footer').getBoundingClientRect();
        const b = document.getElementById(prev).getBoundingClientRect();
        c.scrollTop += b.bottom - footer.top + 4;
      },
      ids[i - 1],
    );
    await s.$eval(`#${ids[i - 1]}`, (e) => e.focus({ preventScroll: true }));
    await s.keyboard.press('Tab');
    const now = await s.evaluate(() => document.activeElement.id);
    assert.equal(now, ids[i], `Tab from ${ids[i - 1]}`);
    const { footerTop, controls } = await footerAndControls(s);
    const c = controls.find((x) => x.id === ids[i]);
    assert.ok(c.bottom <= footerTop, `${ids[i]} reached by Tab lies under the footer: ${JSON.stringify(c)}, footer at ${footerTop}`);
  }
});

test('the prompt editor shows the whole name of the model', { skip, timeout: 60000 }, async () => {
  const s = await settingsPage();
  await s.click('.settings-nav a[href="/prompts"]');
  const p = await h.pageAt(app, '/prompts');
  await p.waitForSelector('#processor-model');
  // A select draws its text inside its padding and beside its arrow; scrollWidth does not show a cut.
  const fit = await p.$eval('#processor-model', (select) => {
    const probe = document.createElement('span');
    const style = getComputedStyle(select);
    probe.style.font = style.font;
    probe.style.whiteSpace = 'pre';
    probe.textContent = select.options[select.selectedIndex].text;
    document.body.append(probe);
    const text = probe.getBoundingClientRect().width;
    probe.remove();
    const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 20;
    return { label: select.options[select.selectedIndex].text, text, room };
  });
  assert.equal(fit.label, 'DeepSeek V4 Flash（默认，轻量快速）');
  assert.ok(fit.text <= fit.room, `the text needs ${fit.text} px, the select has ${fit.room}`);
  await h.screenshot(p, 'first-look-prompts', { app, title: 'Fennick Settings' });
});

// Last, so that whatever the page asked of its window at its mount is long done.
test('main was first shown at 540 x 560, centred, and stayed there', { skip, timeout: 60000 }, async () => {
  const id = await mainId();
  const events = watcher.events(id);
  const created = events.find((e) => e.kind === 'create');
  assert.deepEqual([created?.width, created?.height], [540, 560], JSON.stringify(events));
  const sizes = events.filter((e) => e.kind === 'map' || e.kind === 'configure').map((e) => `${e.width}x${e.height}`);
  assert.deepEqual([...new Set(sizes)], ['540x560'], `every size main had: ${sizes}`);
  // Its frame (the window manager's) is mapped once and then keeps its place and size.
  const frame = events.find((e) => e.kind === 'reparent')?.parent;
  const box = (e) => `${e.width}x${e.height}${e.x >= 0 ? '+' : ''}${e.x}${e.y >= 0 ? '+' : ''}${e.y}`;
  const frameEvents = () => watcher.events(frame).filter((e) => e.kind === 'map' || e.kind === 'configure');
  const mapAt = frameEvents().findIndex((e) => e.kind === 'map');
  assert.ok(mapAt >= 0, JSON.stringify(watcher.events(frame)));
  const shown = frameEvents().slice(mapAt).map(box);
  assert.deepEqual([...new Set(shown)], [shown[0]], `the frame from its map on: ${shown}`);
  const g = await h.geometry(id);
  const screen = await h.screenSize();
  assert.ok(Math.abs(g.x + g.width / 2 - screen.width / 2) <= 1, `centred: ${JSON.stringify(g)}`);
  assert.ok(Math.abs(g.y + g.height / 2 - screen.height / 2) <= 1, `centred: ${JSON.stringify(g)}`);

  // Moved away by the user, then brought up by "Show": the watcher sees both, and main is back
  // at the very place it was first shown at.
  await h.xdotool('windowmove', '--sync', id, '20', '60');
  await h.waitFor('the frame moved', () => frameEvents().slice(mapAt).some((e) => e.x < 100));
  await h.trayMenu(app, 0); // Show
  await h.waitFor('main back where it was first shown', () => box(frameEvents().at(-1)) === shown[0]);
});
