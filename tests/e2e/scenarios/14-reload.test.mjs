// A page loaded anew gets only its own answers: what the document before it asked for is neither
// answered to it (call ids start again at 1 in every document) nor waited for.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
after(async () => app?.stop());

// Reads of the gone document still waiting when it goes.
const DEAD_READS = 16;

test('after a reload the page gets its own answers, without waiting for the old ones', { skip, timeout: 180000 }, async (t) => {
  await h.clearKeyring();
  const home = h.makeHome('reload');
  h.writeSettings(home, { tags: ['重载之后'] });
  // A note that takes a while to read (lines that are no records) and answers little.
  fs.mkdirSync(home.saveDir, { recursive: true });
  const line = `${'plain text that is no record, '.repeat(4)}\n`;
  fs.writeFileSync(home.notePath(), `- 09:15 #idea one record\n${line.repeat(Math.ceil((48 << 20) / line.length))}`);

  app = await h.launchApp(home, { label: 'reload' });
  let page = await h.capturePage(app);
  await h.waitForText(page, '.tag-list', '重载之后', 20000);
  // How long one read takes here, now that the page's own first read is done.
  await h.within(60000, 'a first read', h.invoke(page, 'get_today_inbox'));
  const read = await h.within(60000, 'a read', h.invoke(page, 'get_today_inbox'));
  assert.equal(read.ok, true, read.payload);
  assert.equal(JSON.parse(read.payload).records.length, 1);

  // Reads under the ids the next document gives its first calls; a greet answered after them
  // shows they have all been taken.
  for (let i = 0; i < DEAD_READS; i++) h.bridgeCall(page, 'invoke', 'get_today_inbox', {}, { id: 1 + (i % 2) }).catch(() => {});
  await h.within(10000, 'greet', h.invoke(page, 'greet', { name: 'e2e' }));

  const reloaded = Date.now();
  await page.reload();
  page = await h.capturePage(app);
  // The settings answer is the page's own: its tags, not the fallback of an answer that is no settings.
  await h.waitForText(page, '.tag-list', '重载之后', 60000);
  const waited = Date.now() - reloaded;
  t.diagnostic(`settings ${waited} ms after the reload; one read ${read.ms.toFixed(0)} ms`);
  assert.ok(
    waited < (DEAD_READS / 2) * read.ms,
    `the new page had its settings ${waited} ms after the reload; one read takes ${read.ms.toFixed(0)} ms and ${DEAD_READS} were left by the old page`,
  );

  await page.click('.view-tabs button:nth-child(2)');
  await h.waitForText(page, '.inbox-toolbar .status', `${h.localDate()} · 今日 1 条`, 60000);

  // Calls of the test's own under those ids are answered with their own answers too (from here
  // on the page's own channel gets no answers).
  const settings = await h.within(60000, 'get_settings as call 1', h.bridgeCall(page, 'invoke', 'get_settings', {}, { id: 1 }));
  assert.equal(settings.ok, true, settings.payload);
  assert.equal(JSON.parse(settings.payload).save_dir, home.saveDir);
  const greeting = await h.within(60000, 'greet as call 2', h.bridgeCall(page, 'invoke', 'greet', { name: 'again' }, { id: 2 }));
  assert.match(greeting.payload, /again/);
});
