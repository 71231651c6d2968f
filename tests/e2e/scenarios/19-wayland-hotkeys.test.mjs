// The hotkeys in a Wayland session: bound through the desktop portal's GlobalShortcuts (the real
// xdg-desktop-portal with a backend of the tests' own, which plays the desktop and presses the
// shortcuts), the user's refusal reported, the key grabs where the portal has no GlobalShortcuts,
// and one start under a real compositor (weston) as an X11 client of its XWayland.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFile as execFileCb } from 'node:child_process';
import { promisify } from 'node:util';
import * as h from '../lib/harness.mjs';
import { startPortal, startWeston } from '../lib/wayland.mjs';

const execFile = promisify(execFileCb);
const skip = h.skipReason();
let app;
let portal;
let weston;
let owner;

before(async () => {
  if (!skip) await h.clearKeyring();
});

// A Wayland session as the program sees it; the Qt platform is left for the program to choose.
const WAYLAND = { XDG_SESSION_TYPE: 'wayland', QT_QPA_PLATFORM: undefined };

const BOUND = [
  ['show_capture', { description: '呼出窗口', preferred_trigger: 'CTRL+ALT+j' }],
  ['quick_append_clipboard', { description: '快速保存剪贴板', preferred_trigger: 'CTRL+ALT+v' }],
];

// Hides main through a channel of the test's own to the shell (the window operation that closing
// uses; it takes the page's transport over, and the page's own channel is not needed after it).
async function hideMain(page) {
  const ok = await page.evaluate(async () => {
    if (!window.QWebChannel) {
      await new Promise((resolve, reject) => {
        const s = document.createElement('script');
        s.src = 'qrc:///qtwebchannel/qwebchannel.js';
        s.onload = resolve;
        s.onerror = reject;
        document.head.appendChild(s);
      });
    }
    const shell = await new Promise((resolve) => new window.QWebChannel(qt.webChannelTransport, (c) => resolve(c.objects.shell)));
    return new Promise((resolve) => {
      shell.answered.connect((id, answeredOk) => id === 913 && resolve(answeredOk));
      shell.call(shell.document, 913, 'window.hide', JSON.stringify({ label: 'main' }));
    });
  });
  assert.equal(ok, true, 'window.hide answered');
}

const mainShown = async (a) => (await h.windowsOf(a.proc.pid, 'Fennick')).length === 1;

// Each test leaves the session as it found it, whatever its outcome.
async function stopAll() {
  await owner?.stop();
  owner = null;
  await app?.stop();
  app = null;
  await portal?.stop();
  portal = null;
  await weston?.stop();
  weston = null;
}
afterEach(stopAll);

test('a Wayland session binds the hotkeys through the portal, whose signals press them', { skip, timeout: 90000 }, async () => {
  portal = await startPortal({ answer: 0 });
  const home = h.makeHome('portal');
  app = await h.launchApp(home, { label: 'portal', extraEnv: WAYLAND });
  const bind = await portal.waitForCall('BindShortcuts');
  assert.deepEqual(bind.shortcuts, BOUND);
  assert.equal(bind.parent_window, '');

  const page = await h.capturePage(app);
  await hideMain(page);
  await h.waitFor('main hidden', async () => !(await mainShown(app)));
  await portal.emit('activate show_capture');
  await h.waitFor('main shown by the portal', () => mainShown(app));
  await portal.emit('deactivate show_capture');

  const clip = `从门户追加 ${Date.now()}`;
  owner = await h.ownClipboard({ text: clip });
  const mark = h.notificationMark();
  await portal.emit('activate quick_append_clipboard');
  await h.waitForNotification(mark, '已追加到今日记录');
  await portal.emit('deactivate quick_append_clipboard');
  assert.match(await h.readNote(home), new RegExp(`^- \\d\\d:\\d\\d #剪贴板 ${clip}\\n$`));
  assert.doesNotMatch(app.stderr(), /failed to register global hotkeys/);
});

// What the user answers in the desktop's confirmation: one line each, and start-up goes on with
// whatever the desktop bound.
const REFUSALS = [
  {
    name: 'the user cancels the confirmation',
    portal: { answer: 1 },
    line: 'failed to register global hotkeys: the desktop portal did not bind the hotkeys: the request was cancelled',
    works: null,
  },
  {
    name: 'the user declines the quick append',
    portal: { answer: 0, leftOut: ['quick_append_clipboard'] },
    line: 'failed to register global hotkeys: hotkey Ctrl+Alt+V was not bound by the desktop',
    works: 'show_capture',
  },
];
for (const c of REFUSALS) {
  test(`${c.name}: one line, and start-up goes on`, { skip, timeout: 60000 }, async () => {
    portal = await startPortal(c.portal);
    app = await h.launchApp(h.makeHome('portal-refused'), { label: 'portal-refused', extraEnv: WAYLAND });
    await portal.waitForCall('BindShortcuts');
    await h.waitFor('the registration failure', () => app.stderr().includes(`${c.line}\n`));
    assert.deepEqual(app.stderr().match(/^failed to register.*$/gm), [c.line]);
    const page = await h.capturePage(app);
    assert.ok(await mainShown(app));
    if (c.works) {
      await hideMain(page);
      await h.waitFor('main hidden', async () => !(await mainShown(app)));
      await portal.emit(`activate ${c.works}`);
      await h.waitFor('main shown by the shortcut the desktop bound', () => mainShown(app));
    }
    assert.ok(app.running());
  });
}

test('a portal without GlobalShortcuts leaves the hotkeys to the key grabs', { skip, timeout: 60000 }, async () => {
  portal = await startPortal({ answer: null });
  app = await h.launchApp(h.makeHome('portal-none'), { label: 'portal-none', extraEnv: WAYLAND });
  const page = await h.capturePage(app);
  await hideMain(page);
  await h.waitFor('main hidden', async () => !(await mainShown(app)));
  // The grabs come once the portal has answered; until then a press does nothing.
  await h.waitFor(
    'main shown by the grabbed Ctrl+Alt+J',
    async () => {
      await h.xdotool('key', '--clearmodifiers', 'ctrl+alt+j');
      return h.waitFor('main', () => mainShown(app), { timeout: 1000 }).catch(() => false);
    },
    { timeout: 20000 },
  );
  assert.equal(app.stderr().match(/^failed to/m), null, app.stderr());
});

// weston 10's headless backend crashes once an X client owns the clipboard; its X11 backend on
// the session's Xvfb display does not, so the program runs on XWayland inside a real compositor.
test('under weston the program is an X11 client of XWayland and binds through the portal', { skip, timeout: 90000 }, async () => {
  weston = await startWeston();
  portal = await startPortal({ answer: 0 });
  app = await h.launchApp(h.makeHome('weston'), {
    label: 'weston',
    extraEnv: { WAYLAND_DISPLAY: weston.socket, DISPLAY: weston.display, QT_QPA_PLATFORM: undefined, XDG_SESSION_TYPE: undefined },
  });
  const bind = await portal.waitForCall('BindShortcuts');
  assert.deepEqual(bind.shortcuts, BOUND);
  const page = await h.capturePage(app);
  const onXWayland = async () => {
    const { stdout } = await execFile('xdotool', ['search', '--onlyvisible', '--pid', String(app.proc.pid), '--name', '^Fennick$'], {
      env: { ...process.env, DISPLAY: weston.display },
      timeout: 10000,
    }).catch(() => ({ stdout: '' }));
    return stdout.trim() !== '';
  };
  await h.waitFor("main's window on XWayland", onXWayland);
  await hideMain(page);
  await h.waitFor('main hidden', async () => !(await onXWayland()));
  await portal.emit('activate show_capture');
  await h.waitFor('main shown again by the portal', onXWayland);
  assert.ok(weston.running(), 'weston keeps running');
  assert.doesNotMatch(app.stderr(), /failed to register global hotkeys/);
});
