// The hotkeys on KDE Plasma's real stack, headless: kwin_wayland with its XWayland and
// kglobalaccel, xdg-desktop-portal-kde and Debian's xdg-desktop-portal, the program on XWayland;
// the keys are pressed through kwin's own input. Plasma 5.27 binds the shortcuts given with the
// session and would open System Settings for a later bind request: the program is bound at its
// first start without any window of the desktop's, and again at the next start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile as execFileCb } from 'node:child_process';
import { promisify } from 'node:util';
import * as h from '../lib/harness.mjs';
import { KEY, hideMain, startInstalledPortal, startKde } from '../lib/wayland.mjs';

const execFile = promisify(execFileCb);
const skip = h.skipReason();
const stops = [];

before(async () => {
  if (!skip) await h.clearKeyring();
});
after(async () => {
  for (const stop of stops.reverse()) await stop();
});

// What kglobalaccel keeps for a component: the names of its shortcuts.
async function componentShortcuts(component) {
  const { stdout } = await execFile(
    'dbus-send',
    ['--session', '--print-reply', '--dest=org.kde.kglobalaccel', `/component/${component}`, 'org.kde.kglobalaccel.Component.shortcutNames'],
    { timeout: 10000 },
  );
  return [...stdout.matchAll(/string "([^"]*)"/g)].map((m) => m[1]).sort();
}

test('KDE Plasma binds both hotkeys at every start without asking, and real key presses reach them', { skip, timeout: 240000 }, async () => {
  const kde = await startKde();
  stops.push(() => kde.stop());
  const portal = await startInstalledPortal('KDE', kde.env);
  stops.push(() => portal.stop());
  const home = h.makeHome('kde');

  for (const start of ['first', 'second']) {
    const app = await h.launchApp(home, { label: `kde-${start}`, extraEnv: kde.env });
    const shown = async () => (await kde.visible(app.proc.pid, 'Fennick')).length === 1;
    try {
      const page = await h.capturePage(app);
      await h.waitFor('main on XWayland', shown);
      await hideMain(page);
      await h.waitFor('main hidden', async () => !(await shown()));
      await h.waitFor(
        `main shown by Ctrl+Alt+J (${start} start)`,
        async () => {
          await kde.press(KEY.ctrl, KEY.alt, KEY.j);
          return h.waitFor('main', shown, { timeout: 1000 }).catch(() => false);
        },
        { timeout: 30000 },
      );

      const clip = `KDE 上的快速追加 ${start} ${Date.now()}`;
      const owner = await h.ownClipboard({ text: clip, display: kde.display });
      try {
        const mark = h.notificationMark();
        await kde.press(KEY.ctrl, KEY.alt, KEY.v);
        await h.waitForNotification(mark, '已追加到今日记录');
      } finally {
        await owner.stop();
      }
      assert.match(await h.readNote(home), new RegExp(`#剪贴板 ${clip}\\n$`));

      // Bound with the session, never through a bind request (which opens System Settings), and
      // no window but the program's own was opened meanwhile.
      assert.match(portal.backendLog(), /CreateSession called/);
      assert.doesNotMatch(portal.backendLog(), /BindShortcuts called/);
      const windows = kde.windows();
      assert.ok(windows.some((w) => w.class === 'fennick'), JSON.stringify(windows));
      assert.deepEqual(windows.filter((w) => w.class !== 'fennick'), [], 'no window of the desktop was opened');
      assert.deepEqual(await componentShortcuts('Fennick'), ['quick_append_clipboard', 'show_capture']);
      assert.doesNotMatch(app.stderr(), /failed to register global hotkeys|key grabs/);
    } finally {
      await app.stop();
    }
  }
});
