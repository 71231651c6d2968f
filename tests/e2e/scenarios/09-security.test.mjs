// Security: the local-file protocol serves attachments and dropped files only, links to file: URLs
// are refused, a page of another origin cannot invoke a command, each window's channel serves its
// own permission set, window.open opens nothing and no page navigates away from the program.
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

test('the local-file protocol refuses every way out of its scope; a dropped file joins it, its folder does not', { skip, timeout: 90000 }, async () => {
  const a = path.join(home.saveDir, 'attachments');
  fs.mkdirSync(path.join(a, '2024', '05'), { recursive: true });
  const inScope = await h.makePng(path.join(a, '2024', '05', 'in scope.png'));
  const outsideDir = path.join(home.home, 'outside');
  fs.mkdirSync(outsideDir);
  const secret = await h.makePng(path.join(outsideDir, 'secret.png'));
  // Folders named attachments that lead elsewhere, and a link inside attachments/ that does.
  for (const [dir, to] of [
    ['trap', outsideDir],
    ['etclink', '/etc'],
  ]) {
    fs.mkdirSync(path.join(home.home, dir));
    fs.symlinkSync(to, path.join(home.home, dir, 'attachments'));
  }
  fs.symlinkSync(secret, path.join(a, 'link.png'));

  // A file and its folder dropped onto main: the file is saved, and only it joins the scope.
  const droppedDir = path.join(home.home, 'dropped');
  fs.mkdirSync(droppedDir);
  const dropped = await h.makePng(path.join(droppedDir, 'photo one.png'), { color: 'green' });
  const neighbour = await h.makePng(path.join(droppedDir, 'neighbour.png'), { color: 'blue' });
  const main = await h.capturePage(app);
  await main.select('#processor', 'none');
  const [id] = await h.windowsOf(app.proc.pid, 'Fennick');
  const g = await h.geometry(id);
  const before = await h.readNote(home);
  const { output } = await h.dragFiles([dropped, droppedDir], {
    toX: g.x + Math.floor(g.width / 2),
    toY: g.y + Math.floor(g.height / 2),
    whileServing: () => h.waitForText(main, '.app-header .status', '已保存图片', 20000),
  });
  assert.match(output, /dropped [1-9]/, 'the drop was accepted');
  assert.match((await h.readNote(home)).slice(before.length), /^- \d\d:\d\d !\[\[attachments\/[^\]]+\.png\]\]\n$/);

  const cases = {
    inScope: [fileUrl(inScope), 'loaded 8x6'],
    outside: [fileUrl(secret), 'refused'],
    dotdot: [fileUrl(`${a}/../../../outside/secret.png`), 'refused'],
    encodedDots: [`${fileUrl(a)}%2F%2e%2e%2F%2e%2e%2F%2e%2e%2Foutside%2Fsecret.png`, 'refused'],
    rawDots: [`fennick-file://localhost/%2e%2e/%2e%2e/${encodeURIComponent(secret)}`, 'refused'],
    unencodedSlashes: [`fennick-file://localhost${secret}`, 'refused'],
    symlinkDir: [fileUrl(path.join(home.home, 'trap', 'attachments', 'secret.png')), 'refused'],
    symlinkEtc: [fileUrl(path.join(home.home, 'etclink', 'attachments', 'passwd')), 'refused'],
    linkInAttachments: [fileUrl(path.join(a, 'link.png')), 'refused'],
    dropped: [fileUrl(dropped), 'loaded 8x6'],
    inDroppedFolder: [fileUrl(neighbour), 'refused'],
  };
  const seen = {};
  for (const [name, [url]] of Object.entries(cases)) seen[name] = await loadImage(main, url);
  assert.deepEqual(seen, Object.fromEntries(Object.entries(cases).map(([name, [, want]]) => [name, want])));
});

// From here on the test's own channel takes the pages' answers (see bridgeCall).
test('the command channel serves each window its own permission set and refuses the rest', { skip, timeout: 60000 }, async () => {
  const main = await h.capturePage(app);
  // The settings window, opened at /prompts and closed: hidden, it is still listed.
  await main.click('.nav-links a[href="/prompts"]');
  const settings = await h.pageAt(app, '/prompts');
  await h.waitForText(settings, '.actions .status', '准备就绪');
  const [settingsId] = await h.waitFor('the settings window', async () => {
    const w = await h.windowsOf(app.proc.pid, 'Fennick Settings');
    return w.length ? w : false;
  });
  await h.closeWindow(settingsId);
  await h.waitFor('the settings window hidden', async () => (await h.windowsOf(app.proc.pid, 'Fennick Settings')).length === 0);

  assert.equal(await h.bridgeLabel(main), 'main');
  const opened = () => fs.readFileSync(openLog, 'utf8').split('\n').filter(Boolean);
  const openedBefore = opened().length;
  const mark = h.notificationMark();
  // kind, name, arguments (a string: the JSON text as it is), the answer expected
  const calls = [
    ['invoke', 'no_such_command', {}, [false, '"Command no_such_command not found"']],
    ['call', 'window.list', {}, [true, '["main","settings"]']],
    ['call', 'window.close', { label: 'main' }, [false, '"window.close not allowed on window main"']],
    ['call', 'window.create', { label: 'evil', url: '/' }, [false, '"window.create not allowed for label evil"']],
    [
      'call',
      'window.create',
      { label: 'settings', url: 'https://example.com/' },
      [false, '"window.create not allowed for url https://example.com/"'],
    ],
    ['call', 'window.show', '{"label":"main","label":"main"}', [false, '"duplicate field `label` at line 1 column 25"']],
    ['call', 'url.open', { url: 'file:///etc/passwd' }, [false, '"url not allowed: file:///etc/passwd"']],
    ['call', 'url.open', { url: 'https://example.com/after-file' }, [true, 'null']],
    ['call', 'notification.show', { body: 'a < b & c > d' }, [true, 'null']],
  ];
  for (const [kind, name, args, want] of calls) {
    const answer = await h.bridgeCall(main, kind, name, args);
    assert.deepEqual([answer.ok, answer.payload], want, `${name} ${typeof args === 'string' ? args : JSON.stringify(args)}`);
  }
  // The web URL reached the opener, the file URL before it never did.
  await h.waitFor('the web URL at the opener', () => opened().length > openedBefore);
  assert.deepEqual(opened().slice(openedBefore), ['https://example.com/after-file']);
  // The notification's body reaches the service escaped.
  await h.waitForNotification(mark, 'a &lt; b &amp; c &gt; d');

  assert.equal(await h.bridgeLabel(settings), 'settings');
  const refused = await h.bridgeCall(settings, 'call', 'notification.show', { body: 'x' });
  assert.deepEqual([refused.ok, refused.payload], [false, '"notification.show not allowed on window settings"']);
});

test('a page cannot navigate away from the program, and window.open opens nothing', { skip, timeout: 60000 }, async () => {
  const [mainId] = await h.windowsOf(app.proc.pid, 'Fennick');
  const g = await h.geometry(mainId);
  app.browser.disconnect();
  app.browser = null;
  const page = await h.pageConnection(app, 'fennick://localhost/');
  try {
    // The navigation away ends (the frame stops loading) before the address is read; a navigation
    // within the program then goes through, to a document the user has not clicked yet.
    await page.send('Page.enable');
    const stopped = page.once('Page.frameStoppedLoading');
    await page.evaluate("location.href = 'https://example.com/'");
    await h.within(15000, 'the navigation away to end', stopped);
    assert.equal(await page.evaluate('location.href'), 'fennick://localhost/');
    await page.evaluate("location.href = 'fennick://localhost/?after'");
    await h.waitFor('the navigation within the program', () =>
      page.evaluate("location.href === 'fennick://localhost/?after' && !!document.querySelector('textarea.capture-input')"),
    );

    const pages = async () => {
      const targets = await (await fetch(`http://127.0.0.1:${app.port}/json/list`)).json();
      return targets
        .filter((t) => t.type === 'page')
        .map((t) => t.url)
        .sort();
    };
    const pagesBefore = await pages();
    const opened = () => fs.readFileSync(openLog, 'utf8').split('\n').filter(Boolean);
    const openedBefore = opened().length;
    assert.equal(
      await page.evaluate("window.open('https://example.com/from-window-open'), window.open('fennick://localhost/settings'), 'done'"),
      'done',
    );
    // A link the user clicks into a new window asks the same way: once it has reached the opener,
    // the two calls before it have had their answer.
    const box = await page.evaluate(`(() => {
      const a = document.createElement('a');
      a.href = 'https://example.com/after-window-open';
      a.target = '_blank';
      a.textContent = 'after';
      a.style.cssText = 'position:fixed;left:10px;top:10px;z-index:99999;background:#fff';
      document.body.append(a);
      const r = a.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    })()`);
    await h.xdotool('windowactivate', '--sync', mainId);
    await h.pointerTo(Math.round(g.x + box.x), Math.round(g.y + box.y));
    await h.xdotool('click', '1');
    await h.waitFor('the clicked link at the opener', () => opened().length > openedBefore);
    assert.deepEqual(opened().slice(openedBefore), ['https://example.com/after-window-open']);
    assert.deepEqual(await pages(), pagesBefore, 'no new page');
  } finally {
    page.close();
  }
});
