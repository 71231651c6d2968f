// turndown timed in-process (its DOM parser included, as a notes application pays it), as a
// long-lived process: reads "PATH<TAB>BUDGET" lines and answers each with "NAME<TAB>SECONDS<TAB>HOW",
// seconds per conversion of that file repeated for BUDGET seconds (at least once), after one
// untimed conversion the first time the file is asked for. HOW is "gfm" (with the tables plugin)
// or "plain" (without it, for an input the plugin throws on).
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { createInterface } from 'node:readline';
import TurndownService from 'turndown';
import { gfm } from 'turndown-plugin-gfm';

const service = new TurndownService();
service.use(gfm); // tables, as a Markdown notes application converts them
const plain = new TurndownService();
const documents = new Map();

function prepare(file) {
  const html = readFileSync(file, 'utf8');
  // The tables plugin throws on some malformed tables; such an input is timed without it.
  try {
    service.turndown(html);
    return { html, convert: (h) => service.turndown(h), how: 'gfm' };
  } catch {
    plain.turndown(html);
    return { html, convert: (h) => plain.turndown(h), how: 'plain' };
  }
}

for await (const line of createInterface({ input: process.stdin })) {
  const [file, budget] = line.split('\t');
  if (!documents.has(file)) documents.set(file, prepare(file));
  const { html, convert, how } = documents.get(file);
  let runs = 0;
  let elapsed = 0;
  const start = process.hrtime.bigint();
  do {
    convert(html);
    runs += 1;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  } while (elapsed < Number(budget));
  process.stdout.write(`${basename(file)}\t${(elapsed / runs).toFixed(9)}\t${how}\n`);
}
