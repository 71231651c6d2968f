// The hotkeys in a Wayland session: bound through the desktop portal's GlobalShortcuts (the real
// xdg-desktop-portal with a backend of the tests' own, which plays the desktop and presses the
// shortcuts, and can do what a real one does only by accident: hang, close the session, go away
// and come back, answer with values of the wrong type),
// the user's refusal reported, the key grabs wherever the portal cannot serve a hotkey, and starts
// under a real compositor (weston) as an X11 client of its XWayland, once with KDE's real portal
// backend installed on a desktop that is not KDE.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';
import { hideMain, startInstalledPortal, startPortal, startWeston } from '../lib/wayland.mjs';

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

const mainShown = async (a) => (await h.windowsOf(a.proc.pid, 'Fennick')).length === 1;
const GRABS = ': using X11 key grabs, which see keys only while an X11 window has the focus';

// Main hidden, then Ctrl+Alt+J typed (on the session's X display, where nothing is Wayland) brings
// it up: the key grabs serve the hotkey.
async function grabbedShowWorks(page) {
  await hideMain(page);
  await h.waitFor('main hidden', async () => !(await mainShown(app)));
  await h.xdotool('key', '--clearmodifiers', 'ctrl+alt+j');
  await h.waitFor('main shown by the grabbed Ctrl+Alt+J', () => mainShown(app));
}

// Main on weston's XWayland display, visible.
const mainOnXWayland = (w) => h.shownOn(w.display, app.proc.pid, 'Fennick');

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
  // The session carries the shortcuts, under the program's name; a desktop that does not bind
  // them there is asked what it kept, then to bind the rest.
  const create = await portal.waitForCall('CreateSession');
  assert.deepEqual(create.options.shortcuts, BOUND);
  assert.equal(create.options.session_handle_token, 'Fennick');
  const bind = await portal.waitForCall('BindShortcuts');
  assert.deepEqual(bind.shortcuts, BOUND);
  assert.equal(bind.parent_window, '');
  assert.equal(portal.calls('ListShortcuts').length, 1);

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

// Whatever the portal does not serve goes to the key grabs: the reason first, then what the user
// gets, naming every hotkey concerned; start-up goes on with whatever the desktop bound.
const REFUSALS = [
  {
    name: 'the user cancels the confirmation',
    portal: { answer: 1 },
    call: 'BindShortcuts',
    lines: [
      'failed to register global hotkeys: the desktop portal did not bind the hotkeys: the request was cancelled',
      `hotkeys Ctrl+Alt+J and Ctrl+Alt+V${GRABS}`,
    ],
    works: null,
  },
  {
    name: 'the user declines the quick append',
    portal: { answer: 0, leftOut: ['quick_append_clipboard'] },
    call: 'BindShortcuts',
    lines: ['failed to register global hotkeys: hotkey Ctrl+Alt+V was not bound by the desktop', `hotkey Ctrl+Alt+V${GRABS}`],
    works: 'show_capture',
  },
  {
    name: 'a portal that never answers CreateSession',
    portal: { answer: 'silent' },
    call: 'CreateSession',
    lines: [
      'failed to register global hotkeys: the desktop portal did not answer CreateSession within 15 s',
      `hotkeys Ctrl+Alt+J and Ctrl+Alt+V${GRABS}`,
    ],
    works: null,
  },
  {
    name: 'the desktop closes the session while the user is asked',
    portal: { answer: 'hold' },
    call: 'BindShortcuts',
    then: () => portal.emit('close'),
    lines: [
      'failed to register global hotkeys: the desktop portal closed the shortcut session before it answered BindShortcuts',
      `hotkeys Ctrl+Alt+J and Ctrl+Alt+V${GRABS}`,
    ],
    works: null,
  },
  // Answers of the wrong type or size, passed on by the portal as the desktop gave them.
  ...[
    ['shortcuts a(ss)', 'BindShortcuts', 'BindShortcuts with shortcuts of type a(ss), not a(sa{sv})'],
    ['shortcuts a{sv}', 'BindShortcuts', 'BindShortcuts with shortcuts of type a{sv}, not a(sa{sv})'],
    ['shortcuts huge', 'BindShortcuts', 'BindShortcuts with a list of more than 256 shortcuts'],
    // The real portal answers CreateSession itself: a faulty one of the script's plays it.
    ['session_handle u', 'CreateSession', 'CreateSession with a session_handle of type u, not o', true],
  ].map(([answer, call, what, faulty]) => ({
    name: `a ${faulty ? 'portal' : 'desktop'} answering with ${answer}`,
    portal: { answer, faulty },
    call,
    lines: [`failed to register global hotkeys: the desktop portal answered ${what}`, `hotkeys Ctrl+Alt+J and Ctrl+Alt+V${GRABS}`],
    works: null,
  })),
];
for (const c of REFUSALS) {
  test(`${c.name}: the key grabs take over, said once, and start-up goes on`, { skip, timeout: 60000 }, async () => {
    portal = await startPortal(c.portal);
    app = await h.launchApp(h.makeHome('portal-refused'), { label: 'portal-refused', extraEnv: WAYLAND });
    await portal.waitForCall(c.call);
    await c.then?.();
    await h.waitFor('the fallback to the key grabs', () => app.stderr().includes(`${c.lines.at(-1)}\n`), { timeout: 30000 });
    assert.deepEqual(app.stderr().match(/^(failed to register|hotkeys? ).*$/gm), c.lines);
    const page = await h.capturePage(app);
    assert.ok(await mainShown(app));
    if (c.works) {
      await hideMain(page);
      await h.waitFor('main hidden', async () => !(await mainShown(app)));
      await portal.emit(`activate ${c.works}`);
      await h.waitFor('main shown by the shortcut the desktop bound', () => mainShown(app));
    } else {
      await grabbedShowWorks(page);
    }
    assert.ok(app.running());
  });
}

// A desktop that stops serving the hotkeys it bound: they go to the key grabs at once.
const LOSSES = [
  {
    name: 'the desktop closes the session',
    lose: () => portal.emit('close'),
    why: 'the desktop portal closed their shortcut session',
  },
  {
    name: 'the portal leaves the bus and comes back',
    lose: async () => {
      await portal.stop();
      portal = null;
    },
    why: 'the desktop portal left the session bus',
    // Once it is back, the hotkeys are bound through it again.
    back: async (page) => {
      portal = await startPortal({ answer: 0 });
      const line = 'hotkeys Ctrl+Alt+J and Ctrl+Alt+V: bound again through the desktop, whose portal is back on the session bus';
      await h.waitFor('the hotkeys bound again', () => app.stderr().includes(`${line}\n`));
      await hideMain(page);
      await h.waitFor('main hidden', async () => !(await mainShown(app)));
      await portal.emit('activate show_capture');
      await h.waitFor('main shown by the portal again', () => mainShown(app));
    },
  },
];
for (const c of LOSSES) {
  test(`${c.name}: the bound hotkeys go to the key grabs`, { skip, timeout: 60000 }, async () => {
    portal = await startPortal({ answer: 0 });
    app = await h.launchApp(h.makeHome('portal-lost'), { label: 'portal-lost', extraEnv: WAYLAND });
    await portal.waitForCall('BindShortcuts');
    const page = await h.capturePage(app);
    await hideMain(page);
    await h.waitFor('main hidden', async () => !(await mainShown(app)));
    await portal.emit('activate show_capture');
    await h.waitFor('main shown by the portal', () => mainShown(app));
    assert.equal(app.stderr().match(/^failed to/m), null, app.stderr());

    await c.lose();
    const lines = [
      `failed to register global hotkeys: hotkeys Ctrl+Alt+J and Ctrl+Alt+V no longer work through the desktop: ${c.why}`,
      `hotkeys Ctrl+Alt+J and Ctrl+Alt+V${GRABS}`,
    ];
    await h.waitFor('the fallback to the key grabs', () => app.stderr().includes(`${lines[1]}\n`));
    assert.deepEqual(app.stderr().match(/^(failed to register|hotkeys? ).*$/gm), lines);
    await grabbedShowWorks(page);
    await c.back?.(page);
  });
}

test('a portal without GlobalShortcuts leaves the hotkeys to the key grabs, and says so once', { skip, timeout: 60000 }, async () => {
  portal = await startPortal({ answer: null });
  app = await h.launchApp(h.makeHome('portal-none'), { label: 'portal-none', extraEnv: WAYLAND });
  const line = `the desktop has no global shortcuts portal; hotkeys Ctrl+Alt+J and Ctrl+Alt+V${GRABS}`;
  await h.waitFor('the key grabs', () => app.stderr().includes(`${line}\n`));
  const page = await h.capturePage(app);
  await grabbedShowWorks(page);
  assert.equal(app.stderr().match(/^failed to/m), null, app.stderr());
  assert.deepEqual(app.stderr().match(/^.*key grabs.*$/gm), [line]);
});

// Where the program has no X11 display (Qt on Wayland itself; offscreen plays it here), nothing
// serves a hotkey the portal does not: the lines and the settings page say why, and the page does
// not say the desktop may still bind it.
const NO_X11 = 'global hotkeys need an X11 display, and this session has none';
const UNSERVED = [
  { name: 'a portal without GlobalShortcuts', portal: { answer: null }, why: `the desktop has no global shortcuts portal; ${NO_X11}` },
  {
    name: 'a refused bind',
    portal: { answer: 1 },
    first: 'failed to register global hotkeys: the desktop portal did not bind the hotkeys: the request was cancelled',
    why: NO_X11,
  },
];
for (const c of UNSERVED) {
  test(`without X11, ${c.name}: the hotkeys are served by nothing, and the line and the settings page say why`, { skip, timeout: 60000 }, async () => {
    portal = await startPortal(c.portal);
    app = await h.launchApp(h.makeHome('no-x11'), { label: 'no-x11', extraEnv: { ...WAYLAND, QT_QPA_PLATFORM: 'offscreen' } });
    const line = `failed to register global hotkeys: ${c.why}`;
    await h.waitFor('the refusal', () => app.stderr().includes(`${line}\n`), { timeout: 30000 });
    assert.deepEqual(app.stderr().match(/^(failed to register|hotkeys? |the desktop ).*$/gm), [...(c.first ? [c.first] : []), line]);
    const main = await h.capturePage(app);
    await main.click('.nav-links a[href="/settings"]');
    const page = await h.pageAt(app, '/settings');
    await h.waitForText(page, '#show-capture-note', `未能注册：${c.why}`);
    assert.equal(await h.text(page, '#append-clipboard-note'), `未能注册：${c.why}`);
  });
}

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
  const onXWayland = () => mainOnXWayland(weston);
  await h.waitFor("main's window on XWayland", onXWayland);
  await hideMain(page);
  await h.waitFor('main hidden', async () => !(await onXWayland()));
  await portal.emit('activate show_capture');
  await h.waitFor('main shown again by the portal', onXWayland);
  assert.ok(weston.running(), 'weston keeps running');
  assert.doesNotMatch(app.stderr(), /failed to register global hotkeys/);
});

// Debian's portal, finding no backend for GNOME, falls back to KDE's, which refuses outside KDE: an
// advertised portal that refuses is no portal, and the key grabs serve keys typed into X11 windows.
test('GNOME with KDE\'s portal backend installed: the key grabs serve X11 windows, and stderr says so', { skip, timeout: 120000 }, async () => {
  weston = await startWeston();
  const gnome = { WAYLAND_DISPLAY: weston.socket, DISPLAY: weston.display, XDG_SESSION_TYPE: 'wayland' };
  // Qt 5 programs run as X11 clients under GNOME.
  portal = await startInstalledPortal('GNOME', { ...gnome, QT_QPA_PLATFORM: 'xcb' });
  app = await h.launchApp(h.makeHome('gnome-kde'), {
    label: 'gnome-kde',
    extraEnv: { ...gnome, XDG_CURRENT_DESKTOP: 'GNOME', QT_QPA_PLATFORM: undefined },
  });
  const lines = [
    'failed to register global hotkeys: the desktop portal did not create a shortcut session: the request failed',
    `hotkeys Ctrl+Alt+J and Ctrl+Alt+V${GRABS}`,
  ];
  await h.waitFor('the fallback to the key grabs', () => app.stderr().includes(`${lines[1]}\n`), { timeout: 30000 });
  assert.deepEqual(app.stderr().match(/^(failed to register|hotkeys? ).*$/gm), lines);
  assert.match(portal.portalLog(), /Falling back to kde\.portal for org\.freedesktop\.impl\.portal\.GlobalShortcuts/);

  const page = await h.capturePage(app);
  await h.waitFor("main's window on XWayland", () => mainOnXWayland(weston));
  await hideMain(page);
  await h.waitFor('main hidden', async () => !(await mainOnXWayland(weston)));
  // Another program's X11 window, mapped, takes the keyboard focus in the compositor; the keys are
  // typed into the compositor's own window on the session's display, as on a real keyboard.
  owner = await h.helperProcess(['keys', '0', '0'], 'the key witness', { display: weston.display });
  await h.waitFor('the key witness to have the focus', () => owner.output().includes('focus in'));
  const [, compositor] = /Window id: (0x[0-9a-f]+)/.exec(await h.x('xwininfo', '-name', 'Weston Compositor - screen0'));
  await h.xdotool('windowactivate', '--sync', compositor);
  await h.xdotool('key', '--clearmodifiers', 'ctrl+alt+j');
  await h.waitFor('main shown by Ctrl+Alt+J typed into an X11 window', () => mainOnXWayland(weston));
  assert.ok(weston.running(), 'weston keeps running');
});
