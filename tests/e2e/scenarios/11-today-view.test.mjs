// The today view of a long day keeps only the cards in view in the page; a page whose render
// process dies is loaded again and works as before.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
let home;

before(async () => {
  if (skip) return;
  await h.clearKeyring();
  home = h.makeHome('today-view');
  fs.mkdirSync(home.saveDir, { recursive: true });
  const pad = (n) => String(n).padStart(2, '0');
  let note = '';
  for (let i = 0; i < 3000; i++) note += `- ${pad(Math.floor(i / 60) % 24)}:${pad(i % 60)} #idea record ${i}\n`;
  fs.writeFileSync(home.notePath(), note);
  app = await h.launchApp(home, { label: 'today-view' });
});
after(async () => app?.stop());

const titles = (page) => page.$$eval('.record-card .record-title', (ts) => ts.map((t) => t.textContent));

test('a long day shows its cards newest first with only those in view in the page', { skip, timeout: 90000 }, async () => {
  const page = await h.capturePage(app);
  await page.click('.view-tabs button:nth-child(2)');
  await h.waitForText(page, '.inbox-toolbar .status', `${h.localDate()} · 今日 3000 条`, 20000);
  const first = await titles(page);
  assert.equal(first[0], 'record 2999');
  assert.ok(first.length < 100, `${first.length} cards in the page`);

  // Scrolled to the end (the heights settle as cards are measured): the oldest record comes last,
  // at the bottom of the list.
  const atEnd = () =>
    page.$eval('.record-list', (l) => {
      const cards = [...l.querySelectorAll('.record-card')];
      const bottom = cards.at(-1).getBoundingClientRect().bottom;
      const listBottom = l.getBoundingClientRect().bottom;
      return { last: cards.at(-1).querySelector('.record-title').textContent, inView: bottom <= listBottom + 1 && bottom > listBottom - 40 };
    });
  await h.waitFor(
    'the oldest record at the bottom of the list',
    async () => {
      await page.$eval('.record-list', (l) => (l.scrollTop = l.scrollHeight));
      await h.frames(page);
      const end = await atEnd();
      return end.last === 'record 0' && end.inView;
    },
    { timeout: 15000, interval: 200 },
  );
  const last = await titles(page);
  assert.ok(last.length < 100, `${last.length} cards in the page at the end`);
  assert.deepEqual(last, last.map((_, i) => `record ${last.length - 1 - i}`), 'consecutive, newest first');
});

test('a page whose render process dies is loaded again', { skip, timeout: 90000 }, async () => {
  const page = await h.pageAt(app, '/');
  await page.click('.view-tabs button:nth-child(1)');
  await page.waitForSelector('textarea.capture-input');
  await page.type('textarea.capture-input', 'lost with the renderer');
  const renderers = h.renderProcesses(app);
  assert.ok(renderers.length > 0, 'the render process is found');
  for (const pid of renderers) process.kill(pid, 'SIGKILL');

  const again = await h.waitFor(
    'the capture page loaded again',
    async () => {
      const p = await h.capturePage(app);
      return (await p.$eval('textarea.capture-input', (t) => t.value)) === '' ? p : false;
    },
    { timeout: 30000, interval: 500 },
  );
  assert.ok(app.running(), 'the program runs on');
  assert.match(app.stderr(), /^failed to keep the page of window main: its render process ended abnormally/m);
  await again.type('textarea.capture-input', 'saved after the reload');
  await again.click('.save-button');
  await h.waitForText(again, '.app-header .status', '已保存');
  assert.match(await h.readNote(home), /#idea record 2999\n- \d\d:\d\d saved after the reload\n$/);
});

test('a long answer is fetched once, from the URL given to its page', { skip, timeout: 60000 }, async () => {
  const page = await h.capturePage(app);
  await page.evaluate(() => {
    window.__fetched = [];
    const open = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function (method, url, ...rest) {
      window.__fetched.push(String(url));
      return open.call(this, method, url, ...rest);
    };
  });
  await page.click('.view-tabs button:nth-child(2)');
  await h.waitForText(page, '.inbox-toolbar .status', `${h.localDate()} · 今日 3001 条`, 20000);
  const urls = await page.evaluate(() => window.__fetched);
  assert.equal(urls.length, 1, `fetched: ${urls}`);
  assert.match(urls[0], /^fennick:\/\/localhost\/_answers\/[0-9a-f-]{36}$/);
  const again = await page.evaluate(
    (url) =>
      new Promise((resolve) => {
        const request = new XMLHttpRequest();
        request.open('GET', url);
        request.onload = () => resolve(`status ${request.status}`);
        request.onerror = () => resolve('refused');
        request.send();
      }),
    urls[0],
  );
  assert.equal(again, 'refused');
});
