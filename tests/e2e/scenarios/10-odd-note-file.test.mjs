// A FIFO at today's note path: the window still answers, the today view and a save show their
// errors, and once the FIFO is gone the next save is written.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
after(async () => app?.stop());

test('a FIFO in place of the note hangs nothing', { skip, timeout: 90000 }, async () => {
  const home = h.makeHome('fifo');
  fs.mkdirSync(home.saveDir, { recursive: true });
  execFileSync('mkfifo', [home.notePath()]);
  app = await h.launchApp(home, { label: 'fifo' });
  const page = await h.capturePage(app);

  await page.click('.view-tabs button:nth-child(2)');
  const quoted = home.notePath().replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  await h.waitForText(page, '.inbox-toolbar .status', new RegExp(`failed to read today note ${quoted}: not a regular file$`));

  await page.click('.view-tabs button:nth-child(1)');
  await page.click('textarea.capture-input');
  await page.keyboard.type('after the fifo');
  await page.keyboard.down('Control');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Control');
  await h.waitForText(page, '.app-header .status', `failed to open note file for append ${home.notePath()}: not a regular file`);
  assert.equal(await page.$eval('textarea.capture-input', (t) => t.value), 'after the fifo', 'the text is kept');

  fs.unlinkSync(home.notePath());
  await page.keyboard.down('Control');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Control');
  await h.waitForText(page, '.app-header .status', '已保存');
  assert.match(await h.readNote(home), /after the fifo\n$/);
});
