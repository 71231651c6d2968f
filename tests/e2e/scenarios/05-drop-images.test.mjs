// Image files dropped onto the capture window through a real XDND drag: one record per image and
// the per-count status; a text file is ignored; a source that lets go of its data at the end of
// the drag still delivers its paths; a drag whose source vanished before its end does not stand in
// for the next one. The UI keeps answering through every drop.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
let home;
let page;
let target;

before(async () => {
  if (skip) return;
  await h.clearKeyring();
  home = h.makeHome('drop');
  app = await h.launchApp(home, { label: 'drop' });
  page = await h.capturePage(app);
  const [id] = await h.waitFor('the main window', () => h.windowsOf(app.proc.pid, 'Fennick').then((w) => (w.length ? w : false)));
  await h.waitFor('the window at its final size', async () => (await h.geometry(id)).width === 540);
  const g = await h.geometry(id);
  target = { toX: g.x + Math.floor(g.width / 2), toY: g.y + Math.floor(g.height / 2) };
});
after(async () => app?.stop());

// A drop reads nothing from the source on the UI thread: a source gone at the drop would hold it
// for Qt's selection time-out of 5 s. The bound leaves room for a loaded machine.
const UI_HELD_MS = 1500;

// A save is done once its inbox refresh is: until then the page ignores a drop, as it should.
const takesDrops = () => h.waitFor('the page to take drops again', () => page.$eval('.save-button', (b) => !b.disabled));

async function assertUiAnswered(t, sampler, what) {
  const { slowest, answered } = await sampler.stop();
  t.diagnostic(`${what}: slowest UI answer ${slowest.toFixed(0)} ms of ${answered} (${h.machineLoad()})`);
  assert.ok(answered > 0, `the UI was asked during ${what}`);
  assert.ok(slowest < UI_HELD_MS, `${what}: the UI was held ${slowest.toFixed(0)} ms`);
}

// What the note gained since `before`: one image record per file and nothing else, each a copy of
// its file, in drag order.
async function assertImagesAdded(before, files) {
  const added = (await h.readNote(home)).slice(before.length);
  const records = new RegExp(`^(- \\d\\d:\\d\\d !\\[\\[attachments/[^\\]]+\\.png\\]\\]\\n){${files.length}}$`);
  assert.match(added, records, `${files.length} record(s) and nothing else`);
  const links = [...added.matchAll(/^- \d\d:\d\d !\[\[(attachments\/[^\]]+\.png)\]\]$/gm)].map((m) => m[1]);
  assert.equal(links.length, files.length, `added: ${JSON.stringify(added)}`);
  files.forEach((file, i) =>
    assert.deepEqual(fs.readFileSync(path.join(home.saveDir, links[i])), fs.readFileSync(file), `copy ${i + 1}, in drag order`),
  );
}

test('two images and a text file: two records', { skip, timeout: 90000 }, async (t) => {
  const dir = path.join(home.home, 'Pictures', 'drop me');
  fs.mkdirSync(dir, { recursive: true });
  const first = await h.makePng(path.join(dir, '第一张.png'), { color: 'green' });
  const second = await h.makePng(path.join(dir, 'second.PNG'), { width: 5, height: 5 });
  const textFile = path.join(dir, 'notes.txt');
  fs.writeFileSync(textFile, 'not an image\n');

  const ui = h.uiAnswers(page);
  await h.dragFiles([first, textFile, second], {
    ...target,
    whileServing: () => h.waitForText(page, '.app-header .status', '已保存 2 张图片，未进行文字处理', 20000),
  });
  await assertUiAnswered(t, ui, 'a drop from a source that stays');

  const note = await h.readNote(home);
  const date = h.localDate();
  const [y, mo] = date.split('-');
  const rec = `- (\\d\\d:\\d\\d) !\\[\\[(attachments/${y}/${mo}/${date}-\\d{6}(?:-\\d+)?\\.png)\\]\\]\\n`;
  const m = new RegExp(`^${rec}${rec}$`).exec(note);
  assert.ok(m, `note: ${JSON.stringify(note)}`);
  assert.notEqual(m[2], m[4], 'two attachment files');
  assert.deepEqual(fs.readFileSync(path.join(home.saveDir, m[2])), fs.readFileSync(first), 'first copy, in drop order');
  assert.deepEqual(fs.readFileSync(path.join(home.saveDir, m[4])), fs.readFileSync(second), 'second copy');
  const attachments = fs.readdirSync(path.join(home.saveDir, 'attachments', y, mo));
  assert.equal(attachments.length, 2, attachments.join(','));
});

let refused;
test('a text file alone is refused with its status', { skip, timeout: 60000 }, async () => {
  await takesDrops();
  const before = await h.readNote(home);
  const textFile = path.join(home.home, 'only.txt');
  fs.writeFileSync(textFile, 'text\n');
  await h.dragFiles([textFile], {
    ...target,
    whileServing: () => h.waitForText(page, '.app-header .status', '只支持图片文件', 15000),
  });
  assert.equal(await h.readNote(home), before);
  refused = before;
});

// After the refused drop, the next drop through the same path: exactly its two records follow.
test('a source that frees its data when the drag ends: both images are still saved', { skip, timeout: 90000 }, async (t) => {
  const before = await h.readNote(home);
  if (refused !== undefined) assert.equal(before, refused, 'the refused drop wrote nothing');
  assert.notEqual(await h.headerStatus(page), '已保存 2 张图片，未进行文字处理', 'the status before the drop');
  const dir = path.join(home.home, 'Pictures', 'short-lived source');
  fs.mkdirSync(dir, { recursive: true });
  const first = await h.makePng(path.join(dir, 'a.png'), { color: 'blue' });
  const second = await h.makePng(path.join(dir, 'b.png'), { width: 4, height: 4 });

  const ui = h.uiAnswers(page);
  const { output } = await h.dragFiles([first, second], { ...target, atEnd: 'free' });
  assert.match(output, /dropped [1-9]/, 'the drop was accepted');
  await h.waitForText(page, '.app-header .status', '已保存 2 张图片，未进行文字处理', 20000);
  await assertUiAnswered(t, ui, 'a drop from a source gone at the drop');

  await assertImagesAdded(before, [first, second]);
});

// A source still there but answering nothing once it has sent the drop (busy, or it let go of its
// data without leaving): the drop delivers the paths offered at enter, and the UI is not held.
test('a source that stops answering at the drop: its image is saved, the UI answers meanwhile', { skip, timeout: 90000 }, async (t) => {
  await takesDrops();
  const before = await h.readNote(home);
  const file = await h.makePng(path.join(home.home, 'Pictures', 'busy source.png'), { color: 'yellow' });
  const ui = h.uiAnswers(page);
  const { output } = await h.dragFiles([file], {
    ...target,
    atEnd: 'hang',
    whileServing: () => h.waitForText(page, '.app-header .status', '已保存图片，未进行文字处理', 20000),
  });
  await assertUiAnswered(t, ui, 'a drop from a source that stops answering');
  assert.match(output, /dropped [1-9]/, 'the drop was accepted');
  await assertImagesAdded(before, [file]);
});

// A source gone in the middle of its drag (crashed, say) sends neither a drop nor a leave, so the
// drag is never ended here; the next drag, from another source, drops its own files and only them.
test('a drag whose source vanished before the drop: the next drag saves its own images', { skip, timeout: 90000 }, async () => {
  await takesDrops();
  const saved = '已保存 2 张图片，未进行文字处理';
  assert.notEqual(await h.headerStatus(page), saved, 'the status before the drags');
  const before = await h.readNote(home);
  const dir = path.join(home.home, 'Pictures', 'after a crash');
  fs.mkdirSync(dir, { recursive: true });
  const gone = await h.makePng(path.join(dir, 'crashed source.png'), { color: 'red' });
  const next = [
    await h.makePng(path.join(dir, 'next 1.png'), { width: 3, height: 7, color: 'purple' }),
    await h.makePng(path.join(dir, 'next 2.png'), { width: 7, height: 3, color: 'orange' }),
  ];
  const { output } = await h.dragFiles([gone], { ...target, atEnd: 'vanish' });
  assert.match(output, /^vanished$/m, 'the first source left in the middle of its drag');
  await h.dragFiles(next, { ...target, whileServing: () => h.waitForText(page, '.app-header .status', saved, 20000) });
  await assertImagesAdded(before, next);
});
