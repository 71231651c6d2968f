// HTML to Markdown, ours beside turndown and pandoc, interleaved so that the machine's load hits
// both alike. Ours (side_by_side html-serve) and turndown (turndown_bench.mjs) are long-lived
// processes; in each round every input is timed in slices: ours on the whole document, ours with the
// fragment picked first, turndown, one after another (the order turned round every slice), until
// SLICES_SECONDS of the round have gone to that input (at least one slice); then pandoc converts it
// once as a whole process. The growth inputs are converted by ours once a round.
//   node html_pairs.mjs SIDE_BY_SIDE INPUTS ROUNDS OUT.tsv
// Lines of OUT.tsv: round, slice, 1-minute load average taken as the measurement began, tool (ours,
// ours-picked, turndown, pandoc, growth), input, seconds per conversion, and how turndown ran
// ("gfm", or "plain" without its tables plugin) or "fail" where pandoc gave no result in time.
import { spawn, spawnSync } from 'node:child_process';
import { appendFileSync, readdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const [tool, inputs, roundsArg, out] = process.argv.slice(2);
const rounds = Number(roundsArg);
const BUDGET = 0.2; // seconds of repeats per measurement
const SLICES_SECONDS = 1.5;
const PANDOC_SECONDS = 120; // it takes minutes and gigabytes on the pathological input
const here = dirname(fileURLToPath(import.meta.url));

/** A process answering one line per request line. */
function server(argv) {
  const child = spawn(argv[0], argv.slice(1), { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  return {
    async ask(request) {
      child.stdin.write(request + '\n');
      const { value, done } = await lines.next();
      if (done) throw new Error(`${argv.join(' ')} ended before answering ${request}`);
      return value.split('\t');
    },
    close: () => child.stdin.end(),
  };
}

const ours = server([tool, 'html-serve']);
const turndown = server([process.execPath, join(here, 'turndown_bench.mjs')]);
const load = () => loadavg()[0].toFixed(2);
const html = (dir) =>
  readdirSync(dir)
    .filter((n) => n.endsWith('.html'))
    .sort()
    .map((n) => join(dir, n));
const hasPandoc = spawnSync('pandoc', ['--version']).status === 0;
const pandocFailed = new Set();
writeFileSync(out, '');
const record = (...fields) => appendFileSync(out, fields.join('\t') + '\n');

/** Seconds of one whole pandoc process converting `file` (empty input: its start-up), or null. */
function pandoc(file) {
  const start = process.hrtime.bigint();
  const args = ['-f', 'html', '-t', 'gfm', '-o', '/dev/null'];
  const run = spawnSync('pandoc', file ? [...args, file] : args, {
    input: '',
    stdio: ['pipe', 'ignore', 'ignore'],
    timeout: PANDOC_SECONDS * 1000,
  });
  return run.status === 0 ? Number(process.hrtime.bigint() - start) / 1e9 : null;
}

for (let round = 1; round <= rounds; round++) {
  process.stderr.write(`side-by-side: HTML to Markdown, interleaved round ${round} of ${rounds}\n`);
  if (hasPandoc) {
    const l = load();
    record(round, 0, l, 'pandoc', 'startup', pandoc(null) ?? 'fail', '');
  }
  for (const file of html(inputs)) {
    const name = file.slice(file.lastIndexOf('/') + 1);
    const begun = Date.now();
    for (let slice = 1; slice === 1 || Date.now() - begun < SLICES_SECONDS * 1000; slice++) {
      const steps = [
        async () => {
          const l = load();
          record(round, slice, l, 'ours', name, (await ours.ask(`${file}\t${BUDGET}\tconvert`))[1], '');
        },
        async () => {
          const l = load();
          record(round, slice, l, 'ours-picked', name, (await ours.ask(`${file}\t${BUDGET}\tpicked`))[1], '');
        },
        async () => {
          const l = load();
          const [, secs, how] = await turndown.ask(`${file}\t${BUDGET}`);
          record(round, slice, l, 'turndown', name, secs, how);
        },
      ];
      if ((round + slice) % 2) steps.reverse();
      for (const step of steps) await step();
    }
    if (hasPandoc && !pandocFailed.has(name)) {
      const l = load();
      const secs = pandoc(file);
      if (secs === null) pandocFailed.add(name); // tried in one round only
      record(round, 1, l, 'pandoc', name, secs ?? 'fail', secs === null ? 'fail' : '');
    }
  }
  for (const file of html(join(inputs, 'growth'))) {
    const l = load();
    const [name, secs] = await ours.ask(`${file}\t${BUDGET}\tconvert`);
    record(round, 1, l, 'growth', name, secs, '');
  }
}
ours.close();
turndown.close();
