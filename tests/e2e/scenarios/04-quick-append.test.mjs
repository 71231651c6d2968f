// The quick-append hotkey with HTML, with an image, with nothing usable, with an owner that does not
// answer, with plain text alone on the clipboard and with text that cannot be saved.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
let home;
let owner;
let witness;

before(async () => {
  if (skip) return;
  await h.clearKeyring();
  home = h.makeHome('quick');
  app = await h.launchApp(home, { label: 'quick' });
  await h.capturePage(app);
  witness = await h.keyWitness();
});
after(async () => {
  await owner?.stop();
  await witness?.stop();
  await app?.stop();
});

/**
 * The quick-append hotkey, until the program takes it: a press that reaches the witness came
 * before the program's key grab and did nothing, so it is pressed again. Every press the program
 * takes is answered by a notification.
 */
async function press(mark) {
  await h.pressKeys(witness, 'ctrl+alt+v', { untilTaken: true, taken: () => h.notificationsSince(mark).length > 0 });
}

const HTML =
  '<h1>读书清单</h1><table><tr><th>书名</th><th>页数</th></tr><tr><td>小王子</td><td>96</td></tr></table>' +
  '<p>见 <a href="https://example.com/books">书单</a></p><ul><li>周一</li><li>周二</li></ul>';

test('HTML on the clipboard becomes a Markdown record', { skip, timeout: 60000 }, async () => {
  owner = await h.ownClipboard({ text: '读书清单（纯文本）', html: HTML });
  const targets = await h.clipboardTargets();
  assert.ok(targets.includes('text/html') && targets.some((t) => t.startsWith('text/plain')), targets.join(','));
  const mark = h.notificationMark();
  const before = new Date();
  await press(mark);
  const n = await h.waitForNotification(mark, '已追加到今日记录');
  assert.equal(n.summary, 'Fennick');
  const note = await h.readNote(home);
  const m = /^- (\d\d:\d\d) /.exec(note);
  assert.ok(m && h.timesSince(before).includes(m[1]), note);
  assert.equal(
    note,
    `- ${m[1]} #剪贴板 **读书清单**\n` +
      '  > # 读书清单\n' +
      '  >\n' +
      '  > | 书名 | 页数 |\n' +
      '  > | --- | --- |\n' +
      '  > | 小王子 | 96 |\n' +
      '  >\n' +
      '  > 见 [书单](https://example.com/books)\n' +
      '  >\n' +
      '  > - 周一\n' +
      '  > - 周二\n',
  );
  await owner.stop();
});

test('an image on the clipboard becomes a PNG attachment with its thumbnail', { skip, timeout: 60000 }, async () => {
  const source = await h.makePng(path.join(home.home, 'clip.png'), { width: 12, height: 9, color: 'blue' });
  owner = await h.ownClipboard({ png: source });
  const lengthBefore = (await h.readNote(home)).length;
  const mark = h.notificationMark();
  await press(mark);
  await h.waitForNotification(mark, '已追加到今日记录');
  const added = (await h.readNote(home)).slice(lengthBefore);
  const date = h.localDate();
  const [y, mo] = date.split('-');
  const m = new RegExp(`^- (\\d\\d):(\\d\\d) #截图 !\\[\\[(attachments/${y}/${mo}/${date}-(\\d{6})\\.png)\\]\\]\\n$`).exec(added);
  assert.ok(m, `record: ${JSON.stringify(added)}`);
  assert.equal(m[4].slice(0, 4), m[1] + m[2], 'the stamp and the record time come from one instant');
  const png = path.join(home.saveDir, m[3]);
  const size = (await h.x('identify', '-format', '%w %h %m', png)).trim();
  assert.equal(size, '12 9 PNG');
  await owner.stop();

  // The today view shows the thumbnail through the local-file protocol.
  const page = await h.capturePage(app);
  await page.click('.view-tabs button:nth-child(2)');
  await h.waitForText(page, '.inbox-toolbar .status', `${date} · 今日 2 条`);
  const thumb = await page.waitForSelector('.record-card:first-child img.record-thumbnail');
  const loaded = await h.waitFor(
    'the thumbnail to load',
    () => thumb.evaluate((img) => (img.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.naturalHeight, img.alt] : false)),
    { timeout: 10000 },
  );
  assert.deepEqual(loaded, [12, 9, m[3]]);
  assert.ok(fs.existsSync(png));
  await h.screenshot(page, 'today-view-attachment', { app, title: 'Fennick' });
});

test('a clipboard with nothing usable is reported', { skip, timeout: 60000 }, async () => {
  const before = await h.readNote(home);
  owner = await h.ownClipboard({ mime: ['application/x-fennick-e2e', 'nothing to see'] });
  const mark = h.notificationMark();
  await press(mark);
  const n = await h.waitFor(
    'a notification',
    () => h.notificationsSince(mark)[0],
    { timeout: 15000 },
  );
  assert.equal(n.summary, 'Fennick');
  assert.equal(n.body, '剪贴板里没有可追加的文字或图片');
  assert.equal(await h.readNote(home), before, 'the note is unchanged');
  await owner.stop();

  // The next press with usable text appends exactly its own record: the empty one wrote nothing,
  // not even late.
  owner = await h.ownClipboard({ text: '之后的剪贴', html: '<p>之后的剪贴</p>' });
  const next = h.notificationMark();
  await press(next);
  await h.waitForNotification(next, '已追加到今日记录');
  const note = await h.readNote(home);
  assert.ok(note.startsWith(before), 'the note grew at its end only');
  assert.match(note.slice(before.length), /^- \d\d:\d\d #剪贴板 之后的剪贴\n$/);
});

test('a clipboard whose owner does not answer is reported as too slow, not as empty', { skip, timeout: 120000 }, async () => {
  // An owner that offers only HTML and then stops, as a very large copy or a hung program does.
  await owner?.stop();
  const before = await h.readNote(home);
  owner = await h.ownClipboard({ html: '<p>从未读到</p>' });
  owner.proc.kill('SIGSTOP');
  const mark = h.notificationMark();
  try {
    await h.pressKeys(witness, 'ctrl+alt+v', {
      untilTaken: true,
      taken: () => h.notificationsSince(mark).length > 0,
      timeout: 60000,
    });
  } finally {
    owner.proc.kill('SIGCONT');
  }
  const [n, ...more] = h.notificationsSince(mark);
  assert.equal(n.body, '读取剪贴板超时（内容太大或来源程序没有响应），未追加任何内容');
  assert.deepEqual(more, []);
  assert.match(
    app.stderr(),
    /failed to read clipboard HTML, using plain text fallback: Unknown error while interacting with the clipboard: timed out waiting for the clipboard\n/,
  );
  assert.equal(await h.readNote(home), before, 'the note is unchanged');
  await owner.stop();

  // The program reads the clipboard again once an owner answers.
  owner = await h.ownClipboard({ text: '答复之后', html: '<p>答复之后</p>' });
  const next = h.notificationMark();
  await press(next);
  await h.waitForNotification(next, '已追加到今日记录');
  assert.match((await h.readNote(home)).slice(before.length), /^- \d\d:\d\d #剪贴板 答复之后\n$/);
});

test('plain text alone on the clipboard is appended as it is, and the program says so', { skip, timeout: 60000 }, async () => {
  const before = await h.readNote(home);
  const text = `只有纯文本 ${Date.now()}`;
  owner = await h.ownClipboard({ text });
  const targets = await h.clipboardTargets();
  assert.ok(!targets.includes('text/html'), targets.join(','));
  const mark = h.notificationMark();
  await press(mark);
  const n = await h.waitForNotification(mark, '已追加到今日记录');
  assert.deepEqual([n.app_name, n.summary], ['Fennick', 'Fennick']);
  const note = await h.readNote(home);
  assert.ok(note.startsWith(before), 'the note grew at its end only');
  assert.match(note.slice(before.length), new RegExp(`^- \\d\\d:\\d\\d #剪贴板 ${text}\\n$`));
  await owner.stop();
});

// Text that cannot be saved is told as not saved, as a failed image is: the notes folder replaced by
// a file, today's note a folder, and, where the session has a mount namespace of its own (read-only
// mounts hold for root too), a read-only notes folder. Each time the folder is mended the next press
// appends its own record.
test('a quick append of text that cannot be saved is notified', { skip, timeout: 120000 }, async (t) => {
  await owner?.stop();
  const kept = `${home.saveDir}.kept`;
  const faults = [
    {
      name: 'a file where the notes folder should be',
      make: () => fs.writeFileSync(home.saveDir, 'x\n'),
      line: `failed to create storage directory ${home.saveDir}`,
    },
    {
      name: "today's note a folder",
      make: () => fs.mkdirSync(home.notePath(), { recursive: true }),
      line: `failed to open note file for append ${home.notePath()}`,
    },
    {
      name: 'a read-only notes folder',
      skip: h.env.tls ? false : 'no mount namespace of its own here',
      make: () => {
        fs.mkdirSync(home.saveDir);
        execFileSync('mount', ['--bind', home.saveDir, home.saveDir]);
        execFileSync('mount', ['-o', 'remount,bind,ro', home.saveDir]);
      },
      mend: () => execFileSync('umount', [home.saveDir]),
      line: `failed to open note file for append ${home.notePath()}`,
    },
  ];
  for (const fault of faults) {
    await t.test(fault.name, { skip: fault.skip }, async () => {
      fs.renameSync(home.saveDir, kept);
      try {
        fault.make();
        owner = await h.ownClipboard({ text: `写不进去 ${fault.name}` });
        const errLength = app.stderr().length;
        const mark = h.notificationMark();
        await press(mark);
        const [n, ...more] = h.notificationsSince(mark);
        assert.deepEqual([n.summary, n.body], ['Fennick', '保存剪贴板文字失败']);
        assert.deepEqual(more, []);
        const line = `failed to append clipboard text: ${fault.line}\n`;
        await h.waitFor('the standard-error line', () => app.stderr().slice(errLength).includes(line));
        assert.equal(app.stderr().slice(errLength), line);
        await owner.stop();
      } finally {
        fault.mend?.();
        fs.rmSync(home.saveDir, { recursive: true, force: true });
        fs.renameSync(kept, home.saveDir);
      }
      const before = await h.readNote(home);
      owner = await h.ownClipboard({ text: `修好以后 ${fault.name}` });
      const next = h.notificationMark();
      await press(next);
      await h.waitForNotification(next, '已追加到今日记录');
      assert.equal((await h.readNote(home)).slice(before.length).match(/ 修好以后 .*\n/)[0], ` 修好以后 ${fault.name}\n`);
      await owner.stop();
    });
  }
});
