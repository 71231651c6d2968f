// The application protocol serves every file of the built front-end byte for byte, and the page
// frame (index.html) for every route of the program, known or not.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
// What the build embeds (FENNICK_FRONTEND_BUILD).
const built = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../../frontend/build');
let app;
after(async () => app?.stop());

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

test('every built file byte for byte, and the page frame for every route', { skip, timeout: 90000 }, async () => {
  assert.ok(fs.existsSync(path.join(built, 'index.html')), `the front-end is built (${built})`);
  const files = fs
    .readdirSync(built, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => {
      const file = path.join(e.parentPath ?? e.path, e.name);
      return [`/${path.relative(built, file)}`, sha256(file)];
    })
    .sort();
  app = await h.launchApp(h.makeHome('app-protocol'), { label: 'app-protocol' });
  const page = await h.capturePage(app);
  const frame = sha256(path.join(built, 'index.html'));
  const routes = ['/', '', '/settings', '/settings/', '/prompts', '/no-such-route'].map((r) => [r || '/', frame, `route ${r}`]);
  const wrong = await page.evaluate(async (expected) => {
    const get = (url) =>
      new Promise((resolve) => {
        const x = new XMLHttpRequest();
        x.open('GET', url);
        x.responseType = 'arraybuffer';
        x.onload = () => resolve(x.response);
        x.onerror = () => resolve(null);
        x.send();
      });
    const hex = async (bytes) =>
      [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))].map((b) => b.toString(16).padStart(2, '0')).join('');
    const out = [];
    for (const [url, sum, name = url] of expected) {
      const bytes = await get(url);
      if (!bytes || (await hex(bytes)) !== sum) out.push(name);
    }
    return out;
  }, [...files, ...routes]);
  assert.deepEqual(wrong, [], 'served otherwise than built');
});
