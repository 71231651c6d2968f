// Seconds per turndown conversion of every .html file in a folder, in-process (its DOM parser
// included, as the notes application pays it), printed as "name<TAB>seconds" lines.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import TurndownService from 'turndown';
import { gfm } from 'turndown-plugin-gfm';

const dir = process.argv[2];
const budget = Number(process.argv[3] ?? 0.5);   // seconds of repeats per input
const service = new TurndownService();
service.use(gfm);  // tables, as a Markdown notes application converts them
const plain = new TurndownService();
for (const name of readdirSync(dir).filter((n) => n.endsWith('.html')).sort()) {
  const html = readFileSync(join(dir, name), 'utf8');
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
