// The tray as each kind of host has it: in an XEmbed tray (trayer) a left click acts when the
// button is released; a StatusNotifierItem host (KDE, GNOME with AppIndicator) reports the clicks
// itself; without any tray host one line says so and the program goes on.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
// Each test leaves the session as it found it, whatever its outcome.
let stops = [];
afterEach(async () => {
  for (const stop of stops.reverse()) await stop();
  stops = [];
});

const mainShown = async (app) => (await h.windowsOf(app.proc.pid, 'Fennick')).length === 1;
async function closeMain(app) {
  await h.closeWindow((await h.windowsOf(app.proc.pid, 'Fennick'))[0]);
  await h.waitFor('main hidden', async () => !(await mainShown(app)));
}

test('a left click on the tray icon brings main up when the button is released', { skip, timeout: 90000 }, async () => {
  await h.clearKeyring();
  const home = h.makeHome('tray-release');
  const app = await h.launchApp(home, { label: 'tray-release' });
  stops.push(() => app.stop());
  await h.capturePage(app);
  await h.waitFor('main', () => mainShown(app));
  // The quick-append hotkey, pressed until the program takes it: its grab is in place.
  const witness = await h.keyWitness();
  stops.push(() => witness.stop());
  let owner = await h.ownClipboard({ text: '按下之前' });
  let mark = h.notificationMark();
  await h.pressKeys(witness, 'ctrl+alt+v', { untilTaken: true, taken: () => h.notificationsSince(mark).length > 0 });
  await owner.stop();
  await closeMain(app);

  owner = await h.ownClipboard({ text: '按住按钮时' });
  stops.push(() => owner.stop());
  await h.pointerToTray(app);
  await h.xdotool('mousedown', '1');
  try {
    // The quick append, pressed while the button is held, reaches the program after the press:
    // once its record is written, the press has had whatever effect it has. (xdotool's
    // --clearmodifiers would let go of the button.)
    mark = h.notificationMark();
    await h.xdotool('key', 'ctrl+alt+v');
    await h.waitForNotification(mark, '已追加到今日记录');
    assert.match(await h.readNote(home), /\n- \d\d:\d\d #剪贴板 按住按钮时\n$/);
    assert.equal(await mainShown(app), false, 'pressing the left button on the tray icon does nothing yet');
  } finally {
    await h.xdotool('mouseup', '1');
  }
  await h.waitFor('main shown once the button is released', () => mainShown(app));
});

test('a StatusNotifierItem host: the icon registers with it, and the clicks it reports act', { skip, timeout: 90000 }, async () => {
  const home = h.makeHome('tray-sni');
  // A bus of its own whose tray host is the test's.
  const bus = await h.privateBus(home.home);
  stops.push(bus.stop);
  const host = await h.statusNotifierHost(bus.address);
  stops.push(host.stop);
  const app = await h.launchApp(home, { label: 'tray-sni', extraEnv: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  stops.push(() => app.stop());
  await h.capturePage(app);
  await h.waitFor('main', () => mainShown(app));
  const [item] = await h.waitFor('the tray icon registered with the host', () => {
    const items = host.items();
    return items.length ? items : false;
  });

  await closeMain(app);
  await host.click(item, 'SecondaryActivate');
  assert.equal(await mainShown(app), false, 'a middle click reported by the host does not bring main up');
  await host.click(item, 'Activate');
  await h.waitFor('main shown by a click the host reported', () => mainShown(app));
  assert.doesNotMatch(app.stderr(), /^failed to show tray icon/m);
});

test('without a tray host one line says so and the program goes on', { skip, timeout: 90000 }, async () => {
  const home = h.makeHome('tray-none');
  const bare = await h.bareDisplay();
  stops.push(bare.stop);
  const app = await h.launchApp(home, { label: 'tray-none', extraEnv: { DISPLAY: bare.display } });
  stops.push(() => app.stop());
  await h.waitFor('main on a display without a tray', () => h.shownOn(bare.display, app.proc.pid, 'Fennick'), { timeout: 20000 });
  await h.waitFor('the tray line', () => app.stderr().includes('failed to show tray icon: '));
  assert.deepEqual(app.stderr().match(/^failed to show tray icon: .*$/gm), ['failed to show tray icon: no system tray is available']);
  // It goes on: its page answers.
  const page = await h.capturePage(app);
  const answer = await h.invoke(page, 'greet', { name: 'e2e' });
  assert.equal(answer.ok, true, answer.payload);
  assert.ok(app.running(), 'the program keeps running');
});
