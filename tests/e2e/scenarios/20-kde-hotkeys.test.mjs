// The hotkeys on KDE Plasma's real stack, headless: kwin_wayland with its XWayland and
// kglobalaccel, xdg-desktop-portal-kde and Debian's xdg-desktop-portal, the program on XWayland;
// the keys are pressed through kwin's own input. Plasma 5.27 binds the shortcuts given with the
// session and would open System Settings for a later bind request: the program is bound at its
// first start without any window of the desktop's, and again at the next start. The cases share
// one desktop, as one user's session does, in order: a key changed in the program's settings, one
// changed in the desktop's (as System Settings does, through kglobalaccel), the portal's backend
// and the portal killed and started again by the bus, what the desktop keeps afterwards, and keys
// another program took first.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';
import { KEY, hideMain, kglobalaccel, portalClient, startInstalledPortal, startKde } from '../lib/wayland.mjs';

const skip = h.skipReason();
let kde;
let portal;
let app;
let appHome; // the running program's home
let starts = 0;
let restarts = 0;
let keep = false; // the next case goes on with the running program

before(async () => {
  if (skip) return;
  await h.clearKeyring();
  kde = await startKde();
  portal = await startInstalledPortal('KDE', kde.env);
});
afterEach(async () => {
  if (keep) return void (keep = false);
  await app?.stop();
  app = null;
});
after(async () => {
  await portal?.stop();
  await kde?.stop();
});

const SETTINGS = '(System Settings → Shortcuts → Fennick)';
const shown = async () => (await kde.visible(app.proc.pid, 'Fennick')).length === 1;
const names = async () => (await kglobalaccel('shortcuts', 'Fennick')).map((s) => s.name);
const failures = () => app.stderr().match(/^failed to register global hotkeys.*$/gm) ?? [];

/** Starts the program on kwin's XWayland; resolves with main's page once main is on the screen. */
async function start(home, label) {
  app = await h.launchApp(home, { label, extraEnv: kde.env });
  appHome = home;
  ++starts;
  const page = await h.capturePage(app);
  await h.waitFor('main on XWayland', shown);
  return page;
}

async function hide(page) {
  await hideMain(page);
  await h.waitFor('main hidden', async () => !(await shown()));
}

/**
 * Presses the keys until main shows (the desktop may still be binding them), within `timeout`.
 */
async function pressUntilShown(keys, what, timeout = 30000) {
  await h.waitFor(
    `main shown by ${what}`,
    async () => {
      await kde.press(...keys);
      return h.waitFor('main', shown, { timeout: 1000 }).catch(() => false);
    },
    { timeout },
  );
}

/** Ctrl+Alt+V appends the clipboard: the notification says so. */
async function quickAppend(home, text) {
  const owner = await h.ownClipboard({ text, display: kde.display });
  try {
    const mark = h.notificationMark();
    await kde.press(KEY.ctrl, KEY.alt, KEY.v);
    await h.waitForNotification(mark, '已追加到今日记录');
  } finally {
    await owner.stop();
  }
  assert.match(await h.readNote(home), new RegExp(`#剪贴板 ${text}\\n$`));
}

/** The settings page, opened from main as the user does (before main is hidden: see hideMain). */
async function settingsPage(page) {
  await page.click('.nav-links a[href="/settings"]');
  const settings = await h.pageAt(app, '/settings');
  await h.waitForText(settings, '.actions .status', '准备就绪');
  return settings;
}

test('KDE Plasma binds both hotkeys at every start without asking, and real key presses reach them', { skip, timeout: 240000 }, async () => {
  const home = h.makeHome('kde');
  for (const run of ['first', 'second']) {
    const page = await start(home, `kde-${run}`);
    await hide(page);
    await pressUntilShown([KEY.ctrl, KEY.alt, KEY.j], `Ctrl+Alt+J (${run} start)`);
    await quickAppend(home, `KDE 上的快速追加 ${run} ${Date.now()}`);

    // Bound with the session, never through a bind request (which opens System Settings), and
    // no window but the program's own was opened meanwhile.
    assert.match(portal.backendLog(), /CreateSession called/);
    assert.doesNotMatch(portal.backendLog(), /BindShortcuts called/);
    const windows = kde.windows();
    assert.ok(windows.some((w) => w.class === 'fennick'), JSON.stringify(windows));
    assert.deepEqual(windows.filter((w) => w.class !== 'fennick'), [], 'no window of the desktop was opened');
    assert.deepEqual(await names(), ['quick_append_clipboard', 'show_capture']);
    assert.doesNotMatch(app.stderr(), /failed to register global hotkeys|key grabs/);
    await app.stop();
    app = null;
  }
});

// KDE keeps the key it stored for a shortcut over the one proposed later: a hotkey changed in the
// program's settings is proposed under a name of its own, and the old name leaves the desktop.
test("a key changed in the program's settings works after a restart, and the old one no longer does", { skip, timeout: 180000 }, async () => {
  const home = h.makeHome('kde-own-key');
  let page = await start(home, 'kde-own-key');
  const settings = await settingsPage(page);
  await settings.click('#show-capture');
  await h.waitForText(settings, '.actions .status', '请按下第三个键');
  await settings.keyboard.press('KeyN');
  await h.waitForText(settings, '.actions .status', '已设置快捷键：Ctrl+Alt+N');
  await settings.click('.actions .save-button');
  await h.waitForText(settings, '.actions .status', '已保存');
  await app.stop();

  page = await start(home, 'kde-own-key-restart');
  await hide(page);
  await pressUntilShown([KEY.ctrl, KEY.alt, KEY.n], 'Ctrl+Alt+N');
  await hide(page);
  // The old key does nothing: the quick append pressed after it comes, and main stays hidden.
  await kde.press(KEY.ctrl, KEY.alt, KEY.j);
  await quickAppend(home, `新按键之后 ${Date.now()}`);
  assert.equal(await shown(), false, 'Ctrl+Alt+J no longer shows main');
  await h.waitFor('the old name gone from the desktop', async () => (await names()).join() === 'quick_append_clipboard,show_capture_ctrl_alt_n');
  assert.deepEqual(failures(), []);
});

// System Settings changes the key through kglobalaccel: it works at once, the program says so, its
// settings page shows it, and the stored setting never overrides it.
test("a key changed in the desktop's settings works at once and after a restart, and the settings page shows it", { skip, timeout: 180000 }, async () => {
  const home = h.makeHome('kde-desktop-key');
  let page = await start(home, 'kde-desktop-key');
  // Opened first: main's own channel is taken over once it is hidden.
  const settings = await settingsPage(page);
  await hide(page);
  await pressUntilShown([KEY.ctrl, KEY.alt, KEY.j], 'Ctrl+Alt+J');
  await hide(page);
  await kglobalaccel('set', 'Fennick', 'show_capture', 'Ctrl+Alt+K');
  await h.waitFor('the line on the new key', () =>
    app.stderr().includes(`hotkey Ctrl+Alt+J is now Ctrl+Alt+K on this desktop, as set in its shortcut settings ${SETTINGS}\n`),
  );
  await kde.press(KEY.ctrl, KEY.alt, KEY.k);
  await h.waitFor('main shown by Ctrl+Alt+K', shown);
  // Its next load shows the desktop's key.
  await settings.reload();
  await h.waitForText(settings, '.actions .status', '准备就绪');
  assert.equal(await h.text(settings, '#show-capture .key-chip.primary'), 'K');
  assert.equal(await h.text(settings, '#show-capture-note'), '桌面为它绑定的是 Ctrl+Alt+K；可在系统设置 → 快捷键 → Fennick 中更改。');
  assert.equal(await settings.$('#append-clipboard-note'), null, 'the quick append works as set');
  await app.stop();

  page = await start(home, 'kde-desktop-key-restart');
  await hide(page);
  await pressUntilShown([KEY.ctrl, KEY.alt, KEY.k], 'Ctrl+Alt+K after the restart');
  assert.deepEqual(
    app.stderr().match(/^hotkey .* on this desktop.*$/gm),
    [`hotkey Ctrl+Alt+J is Ctrl+Alt+K on this desktop, as set in its shortcut settings ${SETTINGS}`],
  );
  assert.deepEqual(await kglobalaccel('shortcuts', 'Fennick'), [
    { name: 'quick_append_clipboard', keys: ['Ctrl+Alt+V'] },
    { name: 'show_capture', keys: ['Ctrl+Alt+K'] },
  ]);
  assert.deepEqual(failures(), []);
  // Kept running: the next case restarts the portal under it.
  keep = true;
});

// Each killed by its process id; the bus starts it again when it is called. The program binds again
// at once, says so once, and both hotkeys work within 5 s of the return.
test('the portal backend, then the portal, killed and started again: both hotkeys work again within 5 s, one line each', { skip, timeout: 180000 }, async () => {
  assert.ok(app, 'the program of the case before runs');
  const page = await h.capturePage(app);
  for (const [which, line] of [
    ['backend', 'hotkeys Ctrl+Alt+J and Ctrl+Alt+V: bound again through the desktop after its portal backend left the session bus'],
    ['portal', 'hotkeys Ctrl+Alt+J and Ctrl+Alt+V: bound again through the desktop after its portal left the session bus'],
  ]) {
    await hide(page);
    await portal.kill(which);
    ++restarts;
    await portal.back(which);
    const by = Date.now() + 5000;
    await pressUntilShown([KEY.ctrl, KEY.alt, KEY.k], `Ctrl+Alt+K after the ${which} came back`, by - Date.now());
    await h.waitFor('the line', () => app.stderr().includes(`${line}\n`), { timeout: by - Date.now() });
    await quickAppend(appHome, `${which} 重启之后 ${Date.now()}`);
    assert.equal(app.stderr().split(line).length - 1, 1, 'said once');
  }
  assert.deepEqual(failures(), []);
  assert.doesNotMatch(app.stderr(), /key grabs/, 'no key grab is promised where kwin keeps the keys');
});

test('after three starts and two restarts of the portal, the desktop keeps one component and no key of a gone session', { skip, timeout: 60000 }, async () => {
  assert.ok(starts >= 3 && restarts >= 2, `${starts} starts, ${restarts} restarts`);
  assert.deepEqual((await kglobalaccel('components')).filter((c) => /fennick/i.test(c)), ['Fennick']);
  // No name of an earlier setting; the user's key kept through the restarts.
  assert.deepEqual(await kglobalaccel('shortcuts', 'Fennick'), [
    { name: 'quick_append_clipboard', keys: ['Ctrl+Alt+V'] },
    { name: 'show_capture', keys: ['Ctrl+Alt+K'] },
  ]);
  await h.waitFor('no program to hold its keys', async () => (await kglobalaccel('active', 'Fennick')) === false);
});

// Another program's session took both keys first: KDE's portal answers "bound" all the same; its
// kglobalaccel record shows the program's shortcuts without keys, and the holder.
test('keys another program holds: stderr names both hotkeys and why, the settings page says it, the keys reach the holder; once it has gone, where to set them', { skip, timeout: 120000 }, async () => {
  // A fresh desktop for this user: the program's shortcuts forgotten.
  await kglobalaccel('forget', 'Fennick');
  const home = h.makeHome('kde-taken');
  const other = await portalClient();
  try {
    const answer = await other.bind('e2e_other', { first: 'CTRL+ALT+j', second: 'CTRL+ALT+v' });
    assert.equal(answer.response, 0);
    assert.deepEqual(await kglobalaccel('shortcuts', 'e2e_other'), [
      { name: 'first', keys: ['Ctrl+Alt+J'] },
      { name: 'second', keys: ['Ctrl+Alt+V'] },
    ]);
    const page = await start(home, 'kde-taken');
    const line =
      'failed to register global hotkeys: hotkeys Ctrl+Alt+J and Ctrl+Alt+V are taken by another program\'s global shortcuts; change them in System Settings → Shortcuts → Fennick';
    await h.waitFor('the line', () => app.stderr().includes(`${line}\n`), { timeout: 30000 });
    assert.deepEqual(failures(), [line]);
    const settings = await settingsPage(page);
    const note = (key) => `${key} 已被其他程序的全局快捷键占用。请在系统设置 → 快捷键 → Fennick 中为它设置按键，或在这里换一个按键（重启 Fennick 后生效）。`;
    assert.equal(await h.text(settings, '#show-capture-note'), note('Ctrl+Alt+J'));
    assert.equal(await h.text(settings, '#append-clipboard-note'), note('Ctrl+Alt+V'));
    // Ctrl+Alt+J reaches the holder, not the program.
    await hide(page);
    const mark = other.events().length;
    await kde.press(KEY.ctrl, KEY.alt, KEY.j);
    await h.waitFor('the holder to get Ctrl+Alt+J', () => other.events().slice(mark).some((e) => e.activated === 'first'));
    assert.equal(await shown(), false);
    await app.stop();
  } finally {
    await other.stop();
    await kglobalaccel('forget', 'e2e_other');
  }

  // The holder gone, Plasma keeps the shortcuts it stored without a key: the next start says
  // where to set them.
  const page = await start(home, 'kde-keyless');
  const line =
    'failed to register global hotkeys: hotkeys Ctrl+Alt+J and Ctrl+Alt+V have no key in the desktop\'s shortcut settings; set them in System Settings → Shortcuts → Fennick';
  await h.waitFor('the line', () => app.stderr().includes(`${line}\n`), { timeout: 30000 });
  assert.deepEqual(failures(), [line]);
  const settings = await settingsPage(page);
  assert.equal(await h.text(settings, '#show-capture-note'), '桌面没有为它设置按键；请在系统设置 → 快捷键 → Fennick 中设置。');
});
