// A typed note with a selected tag and a hashtag, saved with Ctrl+Enter: the status, the record's
// bytes in today's note, and the card of the today view.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;

before(async () => {
  if (!skip) await h.clearKeyring();
});
after(async () => app?.stop());

test('Ctrl+Enter saves the note with its tags', { skip, timeout: 90000 }, async () => {
  const home = h.makeHome('text');
  app = await h.launchApp(home, { label: 'text' });
  const page = await h.capturePage(app);

  // Tags: the selected 思想 first, then the hashtag; 复盘 also earns the keyword tag 思想,
  // which is there already.
  const tagButton = await page.waitForSelector('.tag-list button:nth-child(1)');
  await tagButton.click();
  assert.equal(await page.$eval('.tag-list button:nth-child(1)', (b) => b.getAttribute('aria-pressed')), 'true');
  await page.click('textarea.capture-input');
  await page.keyboard.type('  读书笔记 #复盘  ');
  const before = new Date();
  await page.keyboard.down('Control');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Control');

  await h.waitForText(page, '.app-header .status', '已保存');
  assert.equal(await page.$eval('textarea.capture-input', (t) => t.value), '', 'the text area is cleared');
  assert.equal(await page.$$eval('.tag-list button[aria-pressed="true"]', (bs) => bs.length), 0);

  const note = await h.readNote(home);
  const m = /^- (\d\d:\d\d) #思想 #复盘 读书笔记 #复盘\n$/.exec(note);
  assert.ok(m, `note bytes: ${JSON.stringify(note)}`);
  assert.ok(h.timesSince(before).includes(m[1]), `record time ${m[1]}`);

  // The today view lists it.
  await page.click('.view-tabs button:nth-child(2)');
  await h.waitForText(page, '.inbox-toolbar .status', `${h.localDate()} · 今日 1 条`);
  assert.equal(await h.headerStatus(page), '今日 1 条');
  const cards = await page.$$eval('.record-card', (cs) =>
    cs.map((c) => ({
      meta: c.querySelector('.record-time')?.textContent.trim(),
      title: c.querySelector('.record-title')?.textContent.trim(),
      chips: [...c.querySelectorAll('.record-tags > *')].map((t) => t.textContent.trim()),
    })),
  );
  assert.equal(cards.length, 1);
  assert.equal(cards[0].meta, m[1]);
  assert.equal(cards[0].title, '读书笔记');
  assert.deepEqual(cards[0].chips, ['#思想', '#复盘', '#复盘']);
  await h.screenshot(page, 'today-view', { app, title: 'Fennick' });
});
