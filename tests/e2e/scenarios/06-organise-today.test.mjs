// "整理今日" with the fake service: the summary block at the top of the note, the notification and
// the summary card.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';
import { SUMMARY_PROMPT_HEAD } from '../lib/prompts.mjs';

const skip = h.skipReason() || h.tlsSkipReason();
let app;
let service;
const KEY = 'sk-e2e-summary';
const ANSWER = '\n\n### 总览表\n| 维度 | 内容 |\n| --- | --- |\n| 今日主线 | 整理 |\n\n### 行动清单\n- 暂无\n\n';

before(async () => {
  if (!skip) await h.clearKeyring();
});
after(async () => {
  await app?.stop();
  await service?.close();
});

test('organising today writes the summary block and shows its card', { skip, timeout: 120000 }, async () => {
  service = await h.fakeService(() => h.chatAnswer(ANSWER));
  const home = h.makeHome('organise');
  app = await h.launchApp(home, { label: 'organise', extraEnv: { DEEPSEEK_API_KEY: KEY } });
  const page = await h.capturePage(app);

  // One plain record first (the "none" processor: no AI call for it).
  await page.select('#processor', 'none');
  await page.click('textarea.capture-input');
  await page.keyboard.type('午饭后散步');
  await page.click('.save-button');
  await h.waitForText(page, '.app-header .status', '已保存');
  const record = await h.readNote(home);
  assert.match(record, /^- \d\d:\d\d 午饭后散步\n$/);

  const mark = h.notificationMark();
  const started = new Date();
  await page.click('.button-group .secondary-button:nth-child(1)');
  const date = h.localDate();
  await h.waitForText(page, '.app-header .status', `已整理 ${date}`, 30000);
  const n = await h.waitForNotification(mark, `已整理 ${date}`);
  assert.equal(n.summary, 'Fennick');

  assert.equal(service.requests.length, 1);
  const req = service.requests[0];
  assert.equal(req.headers.authorization, `Bearer ${KEY}`);
  const body = JSON.parse(req.body);
  assert.equal(body.model, 'deepseek-v4-flash');
  assert.equal(body.temperature, 0.2);
  assert.equal(body.messages.length, 1);
  assert.equal(body.messages[0].role, 'user');
  const prompt = body.messages[0].content;
  assert.ok(prompt.startsWith(SUMMARY_PROMPT_HEAD(date)), prompt);
  assert.ok(prompt.slice(SUMMARY_PROMPT_HEAD(date).length).includes(record.trimEnd()), prompt);

  const note = await h.readNote(home);
  const m = /^## 今日总览\n\n%% fennick-daily-summary:start %%\n生成时间：(\d{4}-\d\d-\d\d \d\d:\d\d)\n\n([\s\S]*)\n%% fennick-daily-summary:end %%\n\n([\s\S]*)$/.exec(note);
  assert.ok(m, `note: ${JSON.stringify(note)}`);
  assert.ok(h.timesSince(started).map((t) => `${date} ${t}`).includes(m[1]), m[1]);
  assert.equal(m[2], ANSWER.trim());
  assert.equal(m[3], record, 'the record follows the block and the note ends with one line break');

  // The today view: the summary card and the record.
  await page.click('.view-tabs button:nth-child(2)');
  await h.waitForText(page, '.inbox-toolbar .status', `${date} · 今日 1 条`);
  const card = await page.waitForSelector('.summary-card');
  const cardText = await card.evaluate((c) => c.textContent);
  assert.match(cardText, /总览/);
  assert.match(cardText, /今日总览/);
  assert.match(cardText, /今日主线/);
});
