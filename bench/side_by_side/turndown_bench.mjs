// Seconds per turndown conversion of one .html file or of every one in a folder, in-process (its DOM
// parser included, as the notes application pays it), printed as "name<TAB>seconds<TAB>how" lines.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { basename, join } from 'node:path';
import TurndownService from 'turndown';
import { gfm } from 'turndown-plugin-gfm';

const path = process.argv[2];
const budget = Number(process.argv[3] ?? 0.5);   // seconds of repeats per input
const service = new TurndownService();
service.use(gfm);  // tables, as a Markdown notes application converts them
const plain = new TurndownService();
const files = statSync(path).isDirectory()
  ? readdirSync(path).filter((n) => n.endsWith('.html')).sort().map((n) => join(path, n)) : [path];
for (const file of files) {
  const name = basename(file);
  const html = readFileSync(file, 'utf8');
  // The tables plugin throws on some malformed tables; such an input is timed without it.
  let convert = (h) => service.turndown(h);
  let how = 'gfm';
  try {
    convert(html);
  } catch {
    convert = (h) => plain.turndown(h);
    how = 'plain';
  }
  let runs = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  do {
    convert(html);
    runs += 1;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  } while (elapsed < budget);
  console.log(`${name}\t${(elapsed / runs).toFixed(9)}\t${how}`);
}
