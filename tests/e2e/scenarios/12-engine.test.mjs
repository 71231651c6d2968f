// How the program starts its web engine: both windows in one renderer process, no GL in the
// browser process, no engine banner on standard error; a user's own engine flags and Qt Quick
// backend are kept.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;

before(async () => {
  if (!skip) await h.clearKeyring();
});
after(async () => app?.stop());

async function openSettings(page) {
  await page.click('.nav-links a[href="/settings"]');
  const settings = await h.pageAt(app, '/settings');
  await h.waitForText(settings, '.actions .status', '准备就绪');
  return settings;
}

test('both windows share one renderer and standard error carries no engine banner', { skip, timeout: 90000 }, async () => {
  app = await h.launchApp(h.makeHome('engine'), { label: 'engine' });
  const page = await h.capturePage(app);
  const settings = await openSettings(page);
  // One more page served into the settings window after both are up: a renderer the engine
  // starts late for the second window would be there by the time this one is shown.
  await settings.click('.settings-nav a[href="/prompts"]');
  const prompts = await h.pageAt(app, '/prompts');
  await h.waitForText(prompts, '.actions .status', '准备就绪');
  assert.equal(h.renderProcesses(app).length, 1, 'render processes');
  const err = app.stderr();
  assert.ok(!/qt\.webenginecontext|GL Type:|Init Parameters:/.test(err), `standard error: ${err}`);
  await app.stop();
  app = null;
});

// The banner, switched on through Qt's own logging rules, tells what the engine was started with.
const cases = [
  {
    name: "the program's own choice",
    extraEnv: {},
    banner: [/use-gl disabled/, /process-per-site/],
    notBanner: [],
  },
  {
    name: "the user's engine flags and Qt Quick backend",
    extraEnv: { QTWEBENGINE_CHROMIUM_FLAGS: '--renderer-process-limit=4', QT_QUICK_BACKEND: 'rhi' },
    banner: [/renderer-process-limit 4/, /Using Supported QSG Backend: yes/],
    notBanner: [/process-per-site/, /use-gl disabled/],
  },
];
for (const c of cases) {
  test(`engine start-up: ${c.name}`, { skip, timeout: 60000 }, async () => {
    app = await h.launchApp(h.makeHome('engine-flags'), {
      label: 'engine-flags',
      extraEnv: { QT_LOGGING_RULES: 'qt.webenginecontext.info=true', ...c.extraEnv },
    });
    await h.capturePage(app);
    const err = app.stderr();
    for (const re of c.banner) assert.match(err, re);
    for (const re of c.notBanner) assert.doesNotMatch(err, re);
    await app.stop();
    app = null;
  });
}
