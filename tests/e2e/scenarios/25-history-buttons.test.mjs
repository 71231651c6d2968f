// The mouse's back and forward buttons (8 and 9) and the history keys (Alt+Left, Alt+Right, a
// keyboard's Back and Forward keys) do nothing on the program's pages, whatever history a page has
// behind or ahead of it: the capture window keeps its document and draft, the settings window its
// page and unsaved edit. Each press is followed by keys through the same X input, which must reach
// the same field of the same page.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
after(async () => {
  await app?.stop();
});

const PRESSES = {
  back: [
    ['button 8', () => h.xdotool('click', '8')],
    ['Alt+Left', () => h.xdotool('key', '--clearmodifiers', 'alt+Left')],
    ['the Back key', () => h.xdotool('key', 'XF86Back')],
  ],
  forward: [
    ['button 9', () => h.xdotool('click', '9')],
    ['Alt+Right', () => h.xdotool('key', '--clearmodifiers', 'alt+Right')],
    ['the Forward key', () => h.xdotool('key', 'XF86Forward')],
  ],
};

const where = (page) => page.evaluate(() => location.pathname + location.search);

/** Each press of `way` over `field` leaves the page where it is with the field's text, and the next input arrives. */
async function pressesDoNothing(page, title, field, way) {
  const [id] = await h.waitFor(`the window ${title}`, async () => {
    const ids = await h.windowsOf(app.proc.pid, title);
    return ids.length ? ids : false;
  });
  await h.xdotool('windowactivate', '--sync', id);
  const at = await where(page);
  await page.evaluate(() => {
    window.__kept = true;
    window.__leftClicks = 0;
    document.addEventListener('mousedown', (e) => e.button === 0 && window.__leftClicks++, true);
  });
  for (const [name, press] of PRESSES[way]) {
    const before = await page.$eval(field, (e) => e.value);
    const clicks = await page.evaluate(() => window.__leftClicks);
    // The pointer over the field, which has the focus; then the press.
    await h.clickElement(app, page, title, field, 1);
    await h.waitFor(`the left click before ${name} to reach ${title}`, () => page.evaluate((n) => window.__leftClicks > n, clicks));
    await press();
    // What comes next through the same input arrives in the same document and field.
    await h.xdotool('key', 'End');
    await h.xdotool('type', '--delay', '0', 'x');
    await h
      .waitFor(`the letter typed after ${name} to reach ${field}`, () =>
        page.evaluate((f) => document.querySelector(f)?.value.endsWith('x'), field),
      )
      .catch(async (e) => {
        throw new Error(`${e.message}; ${title} is at ${await where(page).catch((e) => e.message)}`);
      });
    assert.equal(await where(page), at, `${name} in ${title}`);
    assert.equal(await page.evaluate(() => window.__kept), true, `${name}: the same document`);
    assert.equal(await page.$eval(field, (e) => e.value), `${before}x`, `${name}: the text is kept`);
  }
}

test('back and forward buttons and keys leave the capture draft and the unsaved settings edit alone', { skip, timeout: 180000 }, async () => {
  await h.clearKeyring();
  app = await h.launchApp(h.makeHome('history'), { label: 'history' });
  let main = await h.capturePage(app);

  // The capture page loaded twice: a document behind it.
  await main.evaluate(() => location.assign('/?again'));
  await h.waitFor('the capture page loaded again', async () => (await where(main).catch(() => '')) === '/?again');
  main = await h.capturePage(app);
  await main.type('textarea.capture-input', '还没保存的草稿');
  await pressesDoNothing(main, 'Fennick', 'textarea.capture-input', 'back');
  // Gone back by the page itself: a document ahead of it.
  await main.evaluate(() => history.back());
  await h.waitFor('the first capture page', async () => (await where(main).catch(() => '')) === '/');
  main = await h.capturePage(app);
  await main.type('textarea.capture-input', '另一份草稿');
  await pressesDoNothing(main, 'Fennick', 'textarea.capture-input', 'forward');

  // The settings window's two pages: the prompt editor after the settings page, then before it.
  await main.click('.nav-links a[href="/settings"]');
  let settings = await h.pageAt(app, '/settings');
  await h.waitForText(settings, '.actions .status', '准备就绪');
  await settings.click('.settings-nav a[href="/prompts"]');
  settings = await h.pageAt(app, '/prompts');
  await settings.waitForSelector('#processor-name');
  await h.waitForText(settings, '.actions .status', '准备就绪');
  await settings.type('#processor-name', '（未保存）');
  await pressesDoNothing(settings, 'Fennick Settings', '#processor-name', 'back');
  await settings.evaluate(() => history.back());
  await h.waitFor('the settings page again', async () => (await where(settings).catch(() => '')) === '/settings');
  await h.waitForText(settings, '.actions .status', '准备就绪');
  await settings.type('#save-dir', '-未保存');
  await pressesDoNothing(settings, 'Fennick Settings', '#save-dir', 'forward');
});
