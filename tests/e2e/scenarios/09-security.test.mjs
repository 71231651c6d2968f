// Security: the local-file protocol serves attachments only, links to file: URLs are refused, and a
// page of another origin cannot invoke a command.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';
import * as h from '../lib/harness.mjs';

const require = createRequire(import.meta.url);
const skip = h.skipReason();
let app;
let home;
let page;
let server;
let openLog;

before(async () => {
  if (skip) return;
  await h.clearKeyring();
  home = h.makeHome('security');
  // Stands in for the desktop's URL opener, so that what the program hands to it can be seen.
  const bin = path.join(home.home, 'bin');
  fs.mkdirSync(bin, { recursive: true });
  openLog = path.join(home.home, 'opened.log');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${openLog}'\n`, { mode: 0o755 });
  app = await h.launchApp(home, { label: 'security', extraEnv: { PATH: `${bin}:${process.env.PATH}` } });
  page = await h.capturePage(app);
});
after(async () => {
  await app?.stop();
  await new Promise((r) => (server ? server.close(r) : r()));
});

const fileUrl = (p) => `fennick-file://localhost/${encodeURIComponent(p)}`;
const loadImage = (page, url) =>
  page.evaluate(
    (url) =>
      new Promise((resolve) => {
        const img = new Image();
        const timer = setTimeout(() => resolve('timeout'), 5000);
        img.onload = () => {
          clearTimeout(timer);
          resolve(`loaded ${img.naturalWidth}x${img.naturalHeight}`);
        };
        img.onerror = () => {
          clearTimeout(timer);
          resolve('refused');
        };
        img.src = url;
      }),
    url,
  );

test('the local-file protocol serves attachments only', { skip, timeout: 60000 }, async () => {
  const attachments = path.join(home.saveDir, 'attachments', '2024', '05');
  fs.mkdirSync(attachments, { recursive: true });
  const inside = await h.makePng(path.join(attachments, 'inside.png'), { width: 7, height: 3 });
  const outside = await h.makePng(path.join(home.saveDir, 'outside.png'), { width: 4, height: 4 });
  assert.equal(await loadImage(page, fileUrl(inside)), 'loaded 7x3');
  assert.equal(await loadImage(page, fileUrl(outside)), 'refused');
  const traversal = path.join(home.saveDir, 'attachments', '..', 'outside.png');
  assert.equal(await loadImage(page, fileUrl(traversal)), 'refused', 'a traversal out of attachments/');
  const deep = `${attachments}/../../../outside.png`;
  assert.equal(await loadImage(page, fileUrl(deep)), 'refused');
});

test('links to file: URLs are refused; web links go to the system opener', { skip, timeout: 60000 }, async () => {
  const start = page.url();
  const targetsBefore = app.browser.targets().length;
  await page.evaluate(() => {
    for (const [i, [id, href, target]] of [
      ['e2e-file-blank', 'file:///etc/hostname', '_blank'],
      ['e2e-file-self', 'file:///etc/hostname', ''],
      ['e2e-web', 'https://example.com/e2e', '_blank'],
    ].entries()) {
      const a = document.createElement('a');
      a.id = id;
      a.href = href;
      if (target) a.target = target;
      a.textContent = id;
      a.style.cssText = `position:fixed;left:${10 + i * 160}px;top:10px;z-index:99999;background:#fff`;
      document.body.append(a);
    }
  });
  await page.click('#e2e-file-blank');
  await page.click('#e2e-file-self');
  // The clicks are handled in their order: once the web link has reached the opener, the two
  // before it have had their answer.
  await page.click('#e2e-web');
  await h.waitFor('the web link handed to the system opener', () => fs.existsSync(openLog), { timeout: 10000 });
  assert.equal(page.url(), start, 'the page did not navigate to the file');
  assert.ok(await page.$('textarea.capture-input'), 'the capture page is still there');
  const opened = fs.readFileSync(openLog, 'utf8').split('\n').filter(Boolean);
  assert.deepEqual(opened, ['https://example.com/e2e'], 'only the web link was opened');
  assert.equal(app.browser.targets().filter((t) => t.type() === 'page').length <= targetsBefore, true, 'no new page');
  await page.evaluate(() => document.querySelectorAll('[id^="e2e-"]').forEach((a) => a.remove()));
});

test('a page of another origin cannot invoke a command', { skip, timeout: 60000 }, async (t) => {
  const channelJs = fs.readFileSync(require.resolve('qwebchannel/qwebchannel.js'));
  const html = `<!doctype html><meta charset="utf-8"><title>other</title>
<script src="/qwebchannel.js"></script>
<script>
window.__e2e = 'start';
try {
  if (typeof qt === 'undefined' || !qt.webChannelTransport) {
    window.__e2e = 'no-transport';
  } else {
    new QWebChannel(qt.webChannelTransport, (ch) => {
      const shell = ch.objects.shell;
      if (!shell) { window.__e2e = 'no-shell'; return; }
      shell.answered.connect((id, ok, payload) => { window.__e2e = JSON.stringify({ id, ok, payload }); });
      window.__e2e = 'invoked';
      shell.invoke(shell.document, 7, 'save_text_record', JSON.stringify({ request: { content: 'evil-from-other-origin', tags: [], source_type: 'text', processor_id: 'none' } }));
    });
  }
} catch (e) { window.__e2e = 'error ' + e; }
</script>`;
  const served = [];
  server = http.createServer((req, res) => {
    served.push(req.url);
    if (req.url === '/qwebchannel.js') {
      res.writeHead(200, { 'content-type': 'text/javascript' });
      res.end(channelJs);
    } else {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(html);
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${server.address().port}/other.html`;

  // Settles with the navigation: refused, or loaded with the other origin's script run.
  await page.goto(url, { timeout: 10000 }).catch(() => {});
  const where = page.url();
  if (where.startsWith('http://127.0.0.1')) {
    const outcome = await h.waitFor('the other origin to try', () =>
      page.evaluate(() => (window.__e2e === 'start' ? false : window.__e2e)),
    );
    t.diagnostic(`the other origin loaded; its attempt ended as: ${outcome}`);
    assert.ok(
      ['no-transport', 'no-shell', 'invoked'].includes(outcome) || JSON.parse(outcome).ok === false,
      `outcome in the other origin: ${outcome}`,
    );
  } else {
    // The shell kept the window on its own pages: the other origin never ran at all.
    t.diagnostic(`the navigation to the other origin was refused; the window stays at ${where}`);
    assert.match(where, /^fennick:/);
  }
  assert.equal(fs.existsSync(home.notePath()), false, 'no record was written');

  // The program's own page, through the same command, writes its record, and only that one.
  if (!page.url().startsWith('fennick:')) await page.goto('fennick://localhost/', { timeout: 10000 });
  const capture = await h.capturePage(app);
  await capture.select('#processor', 'none');
  await capture.type('textarea.capture-input', 'from the program itself');
  await capture.click('.save-button');
  await h.waitForText(capture, '.app-header .status', '已保存');
  assert.match(await h.readNote(home), /^- \d\d:\d\d from the program itself\n$/);
});
