// A note whose records are more than the today view can take is refused with a text that names its
// size; the page shows it in the status line, never a script error, and works on.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
let app;
after(async () => app?.stop());

test('a note too large to show is said to be so', { skip, timeout: 180000 }, async () => {
  await h.clearKeyring();
  const home = h.makeHome('large-note');
  fs.mkdirSync(home.saveDir, { recursive: true });
  // A pasted terminal recording: its control characters are written six times as long in the
  // answer, so that 100 MiB of note come to more than the page's engine can receive as one text.
  const controls = Array.from({ length: 27 }, (_, i) => String.fromCharCode(i + 1))
    .filter((c) => !'\t\n\v\f\r'.includes(c))
    .join('');
  const quoted = `  > ${controls.repeat(40)}\n`.repeat(20);
  const record = (i) => `- 09:15 #log terminal recording ${i}\n${quoted}`;
  const size = 100 << 20;
  const fd = fs.openSync(home.notePath(), 'w');
  for (let i = 0, written = 0; written < size; i++) written += fs.writeSync(fd, record(i));
  fs.closeSync(fd);

  app = await h.launchApp(home, { label: 'large-note' });
  const page = await h.capturePage(app);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.click('.view-tabs button:nth-child(2)');
  const status = await h.waitForText(page, '.app-header .status', /too large/, 90000);
  assert.equal(
    status,
    `today note ${home.notePath()} is too large to show (100.0 MiB): its records come to more than 256.0 MiB, the most the today view takes`,
  );
  assert.deepEqual(errors, []);

  // The page works on: once the note is small again, the view shows it.
  fs.writeFileSync(home.notePath(), '- 10:00 #idea after the large one\n');
  await page.click('.inbox-toolbar .icon-button');
  await h.waitForText(page, '.inbox-toolbar .status', `${h.localDate()} · 今日 1 条`, 30000);
  assert.deepEqual(errors, []);
});
