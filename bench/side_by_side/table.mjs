// Formats the figures of run.sh as one Markdown table.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
const tsv = (name) => {
  const file = join(dir, name);
  if (!existsSync(file)) return {};
  return Object.fromEntries(readFileSync(file, 'utf8').trim().split('\n').filter(Boolean)
    .map((line) => line.split('\t')).map(([k, v, how]) => [k, v === 'fail' ? NaN : Number(v)]).concat(
      readFileSync(file, 'utf8').trim().split('\n').filter(Boolean).map((l) => l.split('\t'))
        .filter((f) => f[2]).map((f) => [`${f[0]}:how`, f[2]])));
};
const json = (name) => {
  try { return JSON.parse(readFileSync(join(dir, name), 'utf8')); } catch { return null; }
};
const ms = (s) => {
  if (!Number.isFinite(s)) return 'no result within 120 s';
  if (s >= 10) return s.toFixed(1) + ' s';
  return s * 1000 < 10 ? (s * 1000).toFixed(2) + ' ms' : (s * 1000).toFixed(0) + ' ms';
};
const us = (s) => (s * 1e6).toFixed(0) + ' µs';
const x = (r) => (Number.isFinite(r) ? (r >= 10 ? r.toFixed(0) : r.toFixed(1)) + '×' : '–');

const sizes = { 'article-200k.html': 200904, 'spreadsheet-1m.html': 1000200, 'pathological-1m.html': 1000080 };
const label = { 'article-200k.html': 'web article with tables, 200 KB', 'spreadsheet-1m.html': 'spreadsheet table, 1 MB',
  'pathological-1m.html': 'pathological (unclosed "<", deep nesting), 1 MB' };
const rows = [];
const row = (...cells) => rows.push(`| ${cells.join(' | ')} |`);

// HTML to Markdown: paired runs (html.tsv, see run.sh) and peak memory (html_memory.tsv).
const lines = (name) => (existsSync(join(dir, name))
  ? readFileSync(join(dir, name), 'utf8').trim().split('\n').filter(Boolean).map((l) => l.split('\t')) : []);
const runs = lines('html.tsv').map(([round, load, tool, input, secs, extra]) =>
  ({ round, load: Number(load), tool, input, secs: secs === 'fail' ? NaN : Number(secs), extra }));
const rounds = [...new Set(runs.map((r) => r.round))];
const of = (tool, input) => runs.filter((r) => r.tool === tool && r.input === input);
const med = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
// One value per round from the runs of that round named by [tool, input]; a round that lacks one
// of them, or whose value is no number (a failed run), makes no pair.
const paired = (specs, f) => rounds.flatMap((round) => {
  const got = specs.map(([tool, input]) => runs.find((r) => r.round === round && r.tool === tool && r.input === input));
  const value = got.every(Boolean) ? f(...got) : NaN;
  return Number.isFinite(value) ? [{ value, load: got[0].load }] : [];
});
const ratio = (pairs, what, more = '') => {
  const loads = pairs.map((p) => p.load);
  return `${x(med(pairs.map((p) => p.value)))} ${what}${more}; median of ${pairs.length} paired runs, load ${med(loads).toFixed(1)} ` +
    `(${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)})`;
};

console.log('| measurement | ours | reference | ratio |');
console.log('|---|---|---|---|');
for (const name of Object.keys(label).filter((n) => of('ours', n).length)) {
  const mbs = (s) => { const v = sizes[name] / 1e6 / s; return (v < 0.1 ? v.toFixed(3) : v.toFixed(1)) + ' MB/s'; };
  const ours = med(of('ours', name).map((r) => r.secs));
  const turndown = of('turndown', name);
  const td = med(turndown.map((r) => r.secs));
  const reference = `turndown${turndown.some((r) => r.extra === 'plain') ? ' (without the tables plugin, which throws on it)' : ''} ${ms(td)} (${mbs(td)})`;
  row(`HTML→Markdown, ${label[name]}`, `${ms(ours)} (${mbs(ours)})`, reference,
    ratio(paired([['ours', name], ['turndown', name]], (o, t) => t.secs / o.secs), 'faster'));
  if (name.startsWith('article')) {
    // The clipboard's path: the fragment picked out of the document first (turndown reads the document).
    const picked = med(of('ours', name).map((r) => Number(r.extra)));
    // Picking's share from the two times of one round: a difference of two medians (each from
    // another round) is noise on a loaded machine, and may even come out below zero.
    const picking = med(paired([['ours', name]], (o) => Number(o.extra) - o.secs).map((p) => p.value));
    row(`HTML→Markdown with fragment picking, ${label[name]}`, `${ms(picked)} (${mbs(picked)}), picking adds ${ms(picking)} (median of the rounds' differences)`,
      reference, ratio(paired([['ours', name], ['turndown', name]], (o, t) => t.secs / Number(o.extra)), 'faster'));
  }
  const pandoc = of('pandoc', name);
  if (!pandoc.length) continue;
  const whole = paired([['ours', name], ['pandoc', name]], (o, p) => p.secs / o.secs);
  if (!whole.length) {
    row(`HTML→Markdown, ${label[name]}`, ms(ours), `pandoc no result within 120 s (${pandoc.length} run)`, '–');
    continue;
  }
  const startup = med(of('pandoc', 'startup').map((r) => r.secs));
  const conv = paired([['ours', name], ['pandoc', name], ['pandoc', 'startup']], (o, p, s) => (p.secs - s.secs) / o.secs);
  row(`HTML→Markdown, ${label[name]}`, ms(ours), `pandoc ${ms(med(pandoc.map((r) => r.secs)))} whole process (start-up ${ms(startup)})`,
    ratio(whole, 'whole', `, ${x(med(conv.map((p) => p.value)))} without start-up`));
}
const growth = [...new Set(runs.filter((r) => r.tool === 'growth').map((r) => r.input))]
  .map((n) => [Number(n.match(/(\d+)k/)[1]) * 1000, n]).sort((a, b) => a[0] - b[0]);
if (growth.length) {
  const [[b0, n0], [bn, nn]] = [growth[0], growth[growth.length - 1]];
  const per = growth.map(([b, n]) => `${(b / 1e6).toFixed(1)} MB: ${ms(med(of('growth', n).map((r) => r.secs)))}`).join(', ');
  row(`HTML→Markdown growth, article ${b0 / 1e6}→${bn / 1e6} MB`, per, 'linear: time ∝ size',
    ratio(paired([['growth', nn], ['growth', n0]], (a, b) => a.secs / b.secs / (bn / b0)), `time per byte at ${bn / 1e6} MB vs ${b0 / 1e6} MB`));
}
const memory = Object.fromEntries(lines('html_memory.tsv').map(([n, ...v]) => [n, v.map(Number)]));
if (Object.keys(memory).length) {
  // Input bytes, peak, peak with the fragment picked first.
  const per = (n, i) => (memory[n][i] / memory[n][0]).toFixed(2);
  const largest = Object.keys(memory).sort((a, b) => memory[b][0] - memory[a][0])[0];
  const short = { 'article-200k.html': 'web article', 'spreadsheet-1m.html': 'spreadsheet', 'pathological-1m.html': 'pathological' };
  const cells = Object.keys(short).filter((n) => memory[n]).map((n) => `${short[n]} ${per(n, 1)}`);
  if (memory['article-200k.html']) cells.push(`web article with fragment picking ${per('article-200k.html', 2)}`);
  cells.push(`article ${(memory[largest][0] / 1e6).toFixed(0)} MB ${per(largest, 1)}`);
  row('HTML→Markdown, peak bytes allocated per input byte', cells.join(', '), '–', '–');
}
const inbox = tsv('inbox.tsv');
if (inbox.inbox_parse) {
  row(`today inbox, ${inbox.inbox_records} records (${(inbox.inbox_bytes / 1e6).toFixed(2)} MB)`,
    `read + parse ${ms(inbox.inbox_parse)}`, `plain read ${ms(inbox.inbox_read)}; read + memchr line count ${ms(inbox.inbox_memchr)}`,
    `parse/read ${x(inbox.inbox_parse / inbox.inbox_read)}, parse/line count ${x(inbox.inbox_parse / inbox.inbox_memchr)}`);
}
const cap = tsv('capture.tsv');
if (cap.capture_p50) {
  row('capture: save_text_record via dispatch_command, 10,000', `p50 ${us(cap.capture_p50)}, p99 ${us(cap.capture_p99)}`,
    `plain append p50 ${us(cap.append_p50)}, p99 ${us(cap.append_p99)}`,
    `p50 ${x(cap.capture_p50 / cap.append_p50)}, p99 ${x(cap.capture_p99 / cap.append_p99)}`);
}
const start = json('app_startup.json');
if (start) row(`application start-up (median of ${start.runs})`, `first paint ${start.first_paint_ms?.median} ms, tray icon ${start.tray_icon_ms?.median} ms`,
  `bare web view first paint ${start.bare_first_paint_ms?.median} ms`, `${start.first_paint_ratio_to_bare}× the bare first paint`);
const mem = json('app_memory.json');
// PSS of the process tree beside a bare web view with as many windows, medians of paired runs.
for (const [key, what] of [['main_shown', 'main shown'], ['both_windows', 'main and settings shown'], ['hidden_60s', 'both hidden, after 60 s']]) {
  const m = mem?.states?.[key];
  if (!m) continue;
  const parts = (t) => Object.entries(t.pss_by_kind).map(([k, v]) => `${k} ${v}`).join(', ');
  row(`application PSS, ${what} (median of ${mem.runs})`, `${m.fennick.pss} MiB (${parts(m.fennick)})`,
    `bare web view, ${m.bare_windows} window${m.bare_windows > 1 ? 's' : ''} ${m.bare.pss} MiB (${parts(m.bare)})`,
    `own share ${m.own_share_pss.median} MiB PSS`);
}
if (mem?.hidden_idle) {
  const i = mem.hidden_idle;
  row(`application hidden idle, ${i.minutes} min`, `PSS ${i.pss_growth_per_hour_extrapolated} MiB/h, anonymous ${i.anon_growth_per_hour_extrapolated} MiB/h, shared memory ${i.shmem_growth_per_hour_extrapolated} MiB/h (extrapolated)`, '–', '–');
}
const hot = json('app_hotkey.json');
if (hot) row('quick-append hotkey to note', `p50 ${hot.p50_ms} ms, p90 ${hot.p90_ms} ms (${hot.presses} presses)`, '–', '–');
const today = json('app_today.json');
if (today?.open_ms_median != null) {
  row(`today view: open ${today.records} records (${(today.note_bytes / 1e6).toFixed(2)} MB note), median of ${today.runs}`,
    `${today.open_ms_median} ms; renderer +${today.renderer_above_empty_mib_median} MiB above its empty view`,
    `empty note ${today.empty_open_ms_median} ms`, `${x(today.open_ms_median / today.empty_open_ms_median)}`);
}
console.log(rows.join('\n'));
