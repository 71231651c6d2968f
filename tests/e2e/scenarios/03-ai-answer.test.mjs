// An API key saved in the settings page: it goes to the keyring, not to settings.json; a text
// record then gets its marker, the service gets the exact request with the Bearer key, and the AI
// block replaces the marker.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import * as h from '../lib/harness.mjs';
import { THOUGHT_CARD_PROMPT, render } from '../lib/prompts.mjs';

const skip = h.skipReason() || h.tlsSkipReason();
let app;
let service;
const KEY = 'sk-e2e-0123456789abcdef';
const ANSWER = '| 核心观点 | 说明 |\n| --- | --- |\n| 散步 | 让人清醒 |';

before(async () => {
  if (!skip) await h.clearKeyring();
});
after(async () => {
  await app?.stop();
  await service?.close();
  if (!skip) await h.clearKeyring();
});

test('the key saved in the settings page is used for the AI answer', { skip, timeout: 120000 }, async () => {
  let release;
  const gate = new Promise((r) => (release = r));
  service = await h.fakeService(async () => {
    await gate;
    return h.chatAnswer(ANSWER);
  });

  const home = h.makeHome('ai');
  app = await h.launchApp(home, { label: 'ai' });
  const main = await h.capturePage(app);

  // Settings window: enter the key and save.
  await main.click('.nav-links a[href="/settings"]');
  const settings = await h.pageAt(app, '/settings');
  await settings.waitForSelector('#api-key');
  await h.waitForText(settings, '.actions .status', '准备就绪');
  await settings.click('#api-key');
  await settings.keyboard.type(`  ${KEY} `);
  await settings.click('.actions .save-button');
  await h.waitForText(settings, '.actions .status', '已保存');

  const raw = fs.readFileSync(home.settingsPath, 'utf8');
  const stored = JSON.parse(raw);
  assert.equal(stored.ai.api_key, null, 'settings.json holds no key');
  assert.ok(!raw.includes(KEY), 'the key text is not in settings.json');
  const secrets = (await h.keyringItems()).map((i) => i.secret);
  assert.deepEqual(secrets, [KEY], 'the trimmed key is the one keyring item');
  assert.equal(await settings.$eval('#api-key', (i) => i.value), KEY);

  // A short text sent to the thought-card processor.
  await main.bringToFront();
  await main.select('#processor', 'thought_card');
  await main.click('textarea.capture-input');
  await main.keyboard.type('清晨散步的收获');
  const before = new Date();
  await main.click('.save-button');
  await h.waitForText(main, '.app-header .status', '已保存，AI 正在整理');

  const request = await h.waitFor('the chat-completions request', () => service.requests[0], { timeout: 20000 });
  const pending = await h.readNote(home);
  const m = /^- (\d\d:\d\d) #思想 清晨散步的收获\n {2}<!-- fennick-processor:([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}) -->\n$/.exec(
    pending,
  );
  assert.ok(m, `note with its marker: ${JSON.stringify(pending)}`);
  const time = m[1];
  assert.ok(h.timesSince(before).includes(time));

  assert.equal(request.method, 'POST');
  assert.equal(request.url, '/chat/completions');
  assert.equal(request.headers.authorization, `Bearer ${KEY}`);
  assert.equal(request.headers['content-type'], 'application/json');
  const prompt = render(THOUGHT_CARD_PROMPT, {
    content: '清晨散步的收获',
    tags: ['思想'],
    sourceType: 'text',
    date: h.localDate(),
    time,
  });
  assert.equal(
    request.body,
    JSON.stringify({ model: 'deepseek-v4-flash', messages: [{ role: 'user', content: prompt }], temperature: 0.2 }),
  );

  release();
  const done = await h.waitFor(
    'the AI block in the note',
    async () => {
      const t = await h.readNote(home);
      return t.includes('处理方式') ? t : false;
    },
    { timeout: 20000 },
  );
  assert.equal(done, `- ${time} #思想 清晨散步的收获\n**处理方式：思想卡片**\n\n${ANSWER}\n`);
  assert.equal(service.requests.length, 1, 'one request');
});
