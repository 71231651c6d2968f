// Start: the tray icon, the capture window at its size and place, the first status and tags, and
// nothing on standard error; a start that cannot see the running one (no session bus) goes on by
// itself, reports its refused hotkeys and keeps running (a later start that can hands over:
// 17-single-instance); a start without a display, and one as root with the web engine's sandbox
// on, end at once with 101 and one line of the program's that says why.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
let second;

before(async () => {
  if (!skip) await h.clearKeyring();
});
after(async () => {
  await second?.stop();
  await app?.stop();
});

test('start shows the tray icon and the capture window', { skip, timeout: 90000 }, async () => {
  const iconsBefore = (await h.trayIcons()).length;
  const home = h.makeHome('start');
  app = await h.launchApp(home, { label: 'start' });
  const page = await h.capturePage(app);

  await h.waitFor('a new tray icon', async () => (await h.trayIcons()).length > iconsBefore, { timeout: 15000 });
  // The icon is embedded after the set-up (hotkeys included) has run: it has said all it says.
  assert.equal(app.stderr().match(/^(failed to|error while|unable to).*$/m), null, `start-up writes no failure: ${app.stderr()}`);

  // The page sizes the window to 540 x 560 and centres it on the screen's work area.
  const screen = await h.screenSize();
  const geo = await h.waitFor(
    'the main window at 540 x 560',
    async () => {
      const [id] = await h.windowsOf(app.proc.pid, 'Fennick');
      if (!id) return false;
      const g = await h.geometry(id);
      return g.width === 540 && g.height === 560 ? g : false;
    },
    { timeout: 15000 },
  );
  assert.ok(geo.mapped, 'main is shown');
  const centreX = geo.x + geo.width / 2;
  const centreY = geo.y + geo.height / 2;
  assert.ok(Math.abs(centreX - screen.width / 2) <= 4, `centred horizontally: ${JSON.stringify(geo)}`);
  // The tray panel and the title bar shift the vertical centre by a few tens of pixels at most.
  assert.ok(Math.abs(centreY - screen.height / 2) <= 40, `centred vertically: ${JSON.stringify(geo)}`);

  assert.equal(await h.headerStatus(page), '准备记录');
  const tags = await page.$$eval('.tag-list button', (bs) => bs.map((b) => b.textContent.trim()));
  assert.deepEqual(tags, ['思想', '方法', '行为', '表达', '技巧', '科研']);
  const options = await page.$$eval('#processor option', (os) => os.map((o) => [o.value, o.textContent.trim()]));
  assert.deepEqual(options.slice(0, 2), [
    ['auto', '自动判断'],
    ['none', '不处理'],
  ]);
  assert.equal(await page.$eval('#processor', (s) => s.value), 'auto');
  assert.equal(await page.$eval('textarea.capture-input', (t) => document.activeElement === t), true);
  await h.screenshot(page, 'main', { app, title: 'Fennick' });
});

test('window sizes beyond the screen are fitted to its available area', { skip, timeout: 90000 }, async () => {
  assert.ok(app, 'the first instance runs');
  const page = await h.capturePage(app);
  const screen = await h.screenSize();
  const mainGeometry = async () => h.geometry((await h.windowsOf(app.proc.pid, 'Fennick'))[0]);
  const fits = (g) => g.width <= screen.width && g.height <= screen.height;
  const fitting = async () => {
    // Sizes that fit are kept exactly.
    await h.bridgeCall(page, 'call', 'window.set_size', { label: 'main', width: 540, height: 560 });
    await h.waitFor('main back at 540 x 560', async () => {
      const g = await mainGeometry();
      return g.width === 540 && g.height === 560;
    });
  };
  // width, height asked of window.set_size
  for (const [width, height] of [
    [3000, 2500],
    [1e9, 1e9],
    [100000, 300],
  ]) {
    // From a known size, so that the new one shows once it is applied.
    await fitting();
    const answer = await h.bridgeCall(page, 'call', 'window.set_size', { label: 'main', width, height });
    assert.deepEqual([answer.ok, answer.payload], [true, 'null'], `set_size ${width} x ${height}`);
    const g = await h.waitFor(`main resized for set_size ${width} x ${height}`, async () => {
      const now = await mainGeometry();
      return now.width !== 540 || now.height !== 560 ? now : false;
    });
    assert.ok(fits(g), `set_size ${width} x ${height} gave ${JSON.stringify(g)} on ${JSON.stringify(screen)}`);
    assert.ok(app.running(), 'the program survives the size');
  }
  await fitting();

  // The settings window created larger than the screen, with a minimum larger than the screen: its
  // page's own 960 x 680 is then held up by the fitted minimum.
  const created = await h.bridgeCall(page, 'call', 'window.create', {
    label: 'settings',
    url: '/settings',
    title: 'Fennick Settings',
    width: 5000,
    height: 4000,
    min_width: 3000,
    min_height: 1e9,
  });
  assert.deepEqual([created.ok, created.payload], [true, 'null']);
  // The page asks for its own size as it mounts; an answer to a later call of that page comes
  // after the shell has handled it, and a window manager's answer to a later request after the
  // window manager has applied it.
  const settings = await h.pageAt(app, '/settings');
  await h.waitForText(settings, '.actions .status', '准备就绪');
  const listed = await h.bridgeCall(settings, 'call', 'window.list');
  assert.equal(listed.ok, true, listed.payload);
  const [settingsId] = await h.waitFor('the settings window', async () => {
    const w = await h.windowsOf(app.proc.pid, 'Fennick Settings');
    return w.length ? w : false;
  });
  await h.xdotool('windowactivate', '--sync', settingsId);
  const g = await h.geometry(settingsId);
  assert.ok(fits(g), `the settings window is ${JSON.stringify(g)} on ${JSON.stringify(screen)}`);
  assert.ok(g.width > 960 && g.height > 680, `its minimum, fitted to the screen, holds: ${JSON.stringify(g)}`);
  assert.ok(app.running(), 'the program survives the creation');
});

test('a start without a session bus reports the refused hotkeys and keeps running', { skip, timeout: 60000 }, async () => {
  assert.ok(app, 'the first instance runs');
  second = await h.launchApp(app.home, {
    label: 'second',
    connect: false,
    extraEnv: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/fennick-bus' },
  });
  // A loaded machine may take seconds to load the program's libraries: a start's own bound.
  await h.waitFor(
    'the line that it starts on its own',
    () => second.stderr().startsWith('failed to look for a running fennick, starting on its own: no session bus: '),
    { timeout: 30000 },
  );
  const line = await h.waitFor(
    'the refused-hotkey line on standard error',
    () => second.stderr().split('\n').find((l) => l.startsWith('failed to register global hotkeys: ')),
    { timeout: 20000 },
  );
  assert.ok(line.length > 'failed to register global hotkeys: '.length, line);
  // What comes after the refusal: the second instance goes on to show its capture page.
  await second.connect();
  await h.capturePage(second);
  assert.ok(second.running(), 'the second instance is still running');
  assert.ok(app.running(), 'the first instance is still running');
});

test('without a display the program ends with 101 and one line says why', { skip, timeout: 90000 }, async () => {
  const cases = [
    // A display named that cannot be opened: Qt's reason.
    { name: 'no-display', env: { DISPLAY: ':9999', QT_QPA_PLATFORM: 'xcb' }, line: /^error while running fennick: .*platform plugin/m },
    // The program's own choice of platform in a session that names no display: what is missing.
    {
      name: 'no-display-named',
      env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined, XDG_SESSION_TYPE: undefined, QT_QPA_PLATFORM: undefined },
      line: /^error while running fennick: no display to open: neither DISPLAY nor WAYLAND_DISPLAY is set$/m,
      not: /Reinstalling/,
    },
  ];
  for (const c of cases) {
    const nowhere = await h.launchApp(h.makeHome(c.name), { label: c.name, connect: false, extraEnv: c.env });
    assert.deepEqual(await h.within(30000, `the start ${c.name} to end`, nowhere.exited), { code: 101, signal: null }, c.name);
    assert.match(nowhere.stderr(), c.line);
    if (c.not) assert.doesNotMatch(nowhere.stderr(), c.not);
  }
});

const notRoot = process.getuid() !== 0 && 'the engine refuses its sandbox only to root';

test('as root with the web engine sandbox on the program ends with 101 and says what to do', { skip: skip || notRoot, timeout: 60000 }, async () => {
  const root = await h.launchApp(h.makeHome('root-sandbox'), {
    label: 'root-sandbox',
    connect: false,
    // No bus: the running instance of the first test would take the start over.
    extraEnv: {
      QTWEBENGINE_DISABLE_SANDBOX: undefined,
      QTWEBENGINE_CHROMIUM_FLAGS: undefined,
      DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/fennick-bus',
    },
  });
  assert.deepEqual(await h.within(30000, 'the start as root to end', root.exited), { code: 101, signal: null });
  assert.ok(
    root.stderr()
      .split('\n')
      .includes(
        'error while running fennick: the web engine does not run as root with its sandbox: start Fennick as your own ' +
          'user, or set QTWEBENGINE_DISABLE_SANDBOX=1 to run it without the sandbox',
      ),
    root.stderr(),
  );
  assert.doesNotMatch(root.stderr(), /zygote|no-sandbox is not supported/, 'the engine never started');
});
