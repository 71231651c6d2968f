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
const ours = tsv('ours.tsv');
const turndown = tsv('turndown.tsv');
const pandoc = tsv('pandoc.tsv');
const rows = [];
const row = (...cells) => rows.push(`| ${cells.join(' | ')} |`);

console.log('| measurement | ours | reference | ratio |');
console.log('|---|---|---|---|');
for (const name of Object.keys(label).filter((n) => n in ours)) {
  const bytes = sizes[name];
  const mbs = (s) => { const v = bytes / 1e6 / s; return (v < 0.1 ? v.toFixed(3) : v.toFixed(1)) + ' MB/s'; };
  row(`HTML→Markdown, ${label[name]}`, `${ms(ours[name])} (${mbs(ours[name])})`,
    `turndown${turndown[`${name}:how`] === 'plain' ? ' (without the tables plugin, which throws on it)' : ''} ${ms(turndown[name])} (${mbs(turndown[name])})`, `${x(turndown[name] / ours[name])} faster`);
  if (pandoc.startup !== undefined) {
    const conv = pandoc[name] - pandoc.startup;
    row(`HTML→Markdown, ${label[name]}`, ms(ours[name]),
      `pandoc ${ms(pandoc[name])}${Number.isFinite(pandoc[name]) ? ' whole process' : ''} (start-up ${ms(pandoc.startup)})`,
      `${x(pandoc[name] / ours[name])} whole, ${x(conv / ours[name])} without start-up`);
  }
}
const growth = tsv('growth.tsv');
const gsizes = Object.keys(growth).map((k) => [Number(k.match(/(\d+)k/)[1]) * 1000, growth[k]]).sort((a, b) => a[0] - b[0]);
if (gsizes.length) {
  const [b0, t0] = gsizes[0];
  const per = gsizes.map(([b, t]) => `${(b / 1e6).toFixed(1)} MB: ${ms(t)}`).join(', ');
  const [bn, tn] = gsizes[gsizes.length - 1];
  row('HTML→Markdown growth, article 0.1→10 MB', per, 'linear: time ∝ size',
    `${x((tn / t0) / (bn / b0))} time per byte at 10 MB vs 0.1 MB`);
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
if (start) row('application start-up (median of 3)', `first paint ${start.first_paint_ms?.median} ms, tray icon ${start.tray_icon_ms?.median} ms`, '–', '–');
const mem = json('app_memory.json');
if (mem?.main_shown) {
  // PSS of the process tree beside a bare web view with as many windows, in the same run.
  for (const [key, what] of [['main_shown', 'main shown'], ['both_windows', 'main and settings shown'], ['hidden_60s', 'hidden, after 60 s']]) {
    const m = mem[key];
    if (!m) continue;
    const bare = m.bare_1_window ?? m.bare_2_windows;
    row(`application PSS, ${what}`, `${m.fennick.pss} MiB (private ${m.fennick.private} MiB)`,
      `bare web view ${bare.pss} MiB (private ${bare.private} MiB)`, `own share ${m.own_share_pss_mib} MiB PSS`);
  }
} else if (mem) {
  row('application PSS', `main shown ${mem.fennick_main_shown} MiB, both windows ${mem.fennick_both_windows} MiB, hidden ${mem.fennick_hidden_60s} MiB`,
    `bare web view ${mem.bare_1_window} MiB (2 windows ${mem.bare_2_window} MiB)`, `own share ${mem.own_share_main_mib} MiB`);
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
