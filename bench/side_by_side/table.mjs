// Formats the figures of run.sh as one Markdown table: every row with the 1-minute load average its
// measurements were taken at and what its figure depends on.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
const json = (name) => {
  try {
    return JSON.parse(readFileSync(join(dir, name), 'utf8'));
  } catch {
    return null;
  }
};
const lines = (name) =>
  existsSync(join(dir, name))
    ? readFileSync(join(dir, name), 'utf8').trim().split('\n').filter(Boolean).map((l) => l.split('\t'))
    : [];
const ms = (s) => {
  if (!Number.isFinite(s)) return 'no result within 120 s';
  if (s >= 10) return s.toFixed(1) + ' s';
  if (s * 1000 < 0.1) return (s * 1000).toFixed(3) + ' ms';
  return s * 1000 < 10 ? (s * 1000).toFixed(2) + ' ms' : (s * 1000).toFixed(0) + ' ms';
};
const us = (v) => v.toFixed(0) + ' µs';
const x = (r) => (Number.isFinite(r) ? (r >= 10 ? r.toFixed(0) : r.toFixed(1)) + '×' : '–');
const med = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};
const mib = (v) => (v == null ? '–' : `${v.toFixed(1)} MiB`);
const signed = (v) => (v == null ? '–' : `${v >= 0 ? '+' : '−'}${Math.abs(v).toFixed(1)} MiB`);
/** "median (min–max)" of 1-minute load averages, or of a summary {median, min, max}. */
const loadText = (loads) => {
  if (!loads) return '–';
  if (!Array.isArray(loads)) return `${loads.median.toFixed(1)} (${loads.min.toFixed(1)}–${loads.max.toFixed(1)})`;
  if (!loads.length) return '–';
  return `${med(loads).toFixed(1)} (${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)})`;
};

const rows = [];
const row = (measurement, ours, reference, ratio, load, dependsOn) =>
  rows.push(`| ${[measurement, ours, reference, ratio, load, dependsOn].join(' | ')} |`);

// ---- HTML to Markdown: paired runs (html.tsv, see run.sh) and peak memory (html_memory.tsv) ----

const sizes = { 'article-200k.html': 200904, 'spreadsheet-1m.html': 1000200, 'pathological-1m.html': 1000080 };
const label = {
  'article-200k.html': 'web article with tables, 200 KB',
  'spreadsheet-1m.html': 'spreadsheet table, 1 MB',
  'pathological-1m.html': 'pathological (unclosed "<", deep nesting), 1 MB',
};
const runs = lines('html.tsv').map(([round, slice, load, tool, input, secs, extra]) => ({
  round,
  slice,
  load: Number(load),
  tool,
  input,
  secs: secs === 'fail' ? NaN : Number(secs),
  extra,
}));
const of = (tool, input) => runs.filter((r) => r.tool === tool && r.input === input);
// One value per slice from the measurements of that slice named by [tool, input] (interleaved, see
// html_pairs.mjs), with the loads they ran at; a slice that lacks one of them, or whose value is no
// number (a failed run), makes no pair. [tool, input, 0] takes the round's start-up run of pandoc.
const slices = [...new Set(runs.map((r) => `${r.round}/${r.slice}`))];
const paired = (specs, f) =>
  slices.flatMap((key) => {
    const [round] = key.split('/');
    const got = specs.map(([tool, input, slice]) =>
      runs.find((r) => r.tool === tool && r.input === input && (slice === 0 ? r.round === round : `${r.round}/${r.slice}` === key)),
    );
    const value = got.every(Boolean) ? f(...got) : NaN;
    return Number.isFinite(value) ? [{ value, loads: got.map((g) => g.load) }] : [];
  });
const range = (pairs) => {
  const v = pairs.map((p) => p.value);
  return `${x(Math.min(...v))}–${x(Math.max(...v))}`;
};
const ratio = (pairs, what, more = '') =>
  `${x(med(pairs.map((p) => p.value)))} ${what}${more} (median of ${pairs.length} interleaved pairs; range ${range(pairs)})`;
const pairLoads = (pairs) => loadText(pairs.flatMap((p) => p.loads));

const TURNDOWN_DEPENDS =
  'the input (tables and entities cost turndown more); the load: turndown (JavaScript, its garbage collector and compiler threads, in node) loses more than ours when the cores are busy';

for (const name of Object.keys(label).filter((n) => of('ours', n).length)) {
  const mbs = (s) => {
    const v = sizes[name] / 1e6 / s;
    return (v < 0.1 ? v.toFixed(3) : v.toFixed(1)) + ' MB/s';
  };
  const ours = med(of('ours', name).map((r) => r.secs));
  const turndown = of('turndown', name);
  const td = med(turndown.map((r) => r.secs));
  const plain = turndown.some((r) => r.extra === 'plain');
  const reference = `turndown${plain ? ' (without the tables plugin, which throws on it)' : ' with its tables plugin'}, in-process, median ${ms(td)} (${mbs(td)})`;
  const vsTurndown = paired([['ours', name], ['turndown', name]], (o, t) => t.secs / o.secs);
  row(
    `HTML→Markdown, ${label[name]}`,
    `median ${ms(ours)} (${mbs(ours)})`,
    reference,
    ratio(vsTurndown, 'faster'),
    pairLoads(vsTurndown),
    name.startsWith('pathological')
      ? "the input's depth: turndown's time grows faster than the input's size on deep nesting, ours in proportion; the load"
      : TURNDOWN_DEPENDS,
  );
  if (name.startsWith('article')) {
    // The clipboard's path: the fragment picked out of the document first (turndown reads the document).
    const picked = med(of('ours-picked', name).map((r) => r.secs));
    // Picking's share from the two times of one slice: a difference of two medians (each from
    // another slice) is noise on a loaded machine, and may even come out below zero.
    const picking = med(paired([['ours', name], ['ours-picked', name]], (o, p) => p.secs - o.secs).map((p) => p.value));
    const vsPicked = paired([['ours-picked', name], ['turndown', name]], (o, t) => t.secs / o.secs);
    row(
      `HTML→Markdown with fragment picking, ${label[name]}`,
      `median ${ms(picked)} (${mbs(picked)}), picking adds ${ms(picking)} (median of the slices' differences)`,
      reference,
      ratio(vsPicked, 'faster'),
      pairLoads(vsPicked),
      `${TURNDOWN_DEPENDS}; the size of the document around the selection`,
    );
  }
  const pandoc = of('pandoc', name);
  if (!pandoc.length) continue;
  const whole = paired([['ours', name], ['pandoc', name]], (o, p) => p.secs / o.secs);
  if (!whole.length) {
    row(
      `HTML→Markdown, ${label[name]}`,
      `median ${ms(ours)}`,
      `pandoc no result within 120 s (${pandoc.length} run)`,
      '–',
      loadText(pandoc.map((r) => r.load)),
      "pandoc's time on deep nesting",
    );
    continue;
  }
  const startup = med(of('pandoc', 'startup').map((r) => r.secs));
  const conv = paired([['ours', name], ['pandoc', name], ['pandoc', 'startup', 0]], (o, p, s) => (p.secs - s.secs) / o.secs);
  row(
    `HTML→Markdown, ${label[name]}`,
    `median ${ms(ours)}`,
    `pandoc median ${ms(med(pandoc.map((r) => r.secs)))} whole process (start-up ${ms(startup)})`,
    ratio(whole, 'whole', `, ${x(med(conv.map((p) => p.value)))} without start-up`),
    pairLoads(whole),
    "pandoc is a whole process each time: its start-up (an empty input's run, shown apart) and the load, which slows a process's start more than a conversion in memory",
  );
}
const growth = [...new Set(runs.filter((r) => r.tool === 'growth').map((r) => r.input))]
  .map((n) => [Number(n.match(/(\d+)k/)[1]) * 1000, n])
  .sort((a, b) => a[0] - b[0]);
if (growth.length) {
  const [[b0, n0], [bn, nn]] = [growth[0], growth[growth.length - 1]];
  const per = growth.map(([b, n]) => `${(b / 1e6).toFixed(1)} MB: ${ms(med(of('growth', n).map((r) => r.secs)))}`).join(', ');
  const perByte = paired([['growth', nn], ['growth', n0]], (a, b) => a.secs / b.secs / (bn / b0));
  row(
    `HTML→Markdown growth, article ${b0 / 1e6}→${bn / 1e6} MB`,
    per,
    'linear: time ∝ size',
    ratio(perByte, `time per byte at ${bn / 1e6} MB vs ${b0 / 1e6} MB`),
    pairLoads(perByte),
    "the processor's caches (a small input stays in them) and the load",
  );
}
const memory = Object.fromEntries(lines('html_memory.tsv').map(([n, ...v]) => [n, v.map(Number)]));
if (Object.keys(memory).length) {
  // Input bytes, peak, peak with the fragment picked first.
  const per = (n, i) => (memory[n][i] / memory[n][0]).toFixed(2);
  const largest = Object.keys(memory).sort((a, b) => memory[b][0] - memory[a][0])[0];
  const short = { 'article-200k.html': 'web article', 'spreadsheet-1m.html': 'spreadsheet', 'pathological-1m.html': 'pathological' };
  const cells = Object.keys(short)
    .filter((n) => memory[n])
    .map((n) => `${short[n]} ${per(n, 1)}`);
  if (memory['article-200k.html']) cells.push(`web article with fragment picking ${per('article-200k.html', 2)}`);
  cells.push(`article ${(memory[largest][0] / 1e6).toFixed(0)} MB ${per(largest, 1)}`);
  row('HTML→Markdown, peak bytes allocated per input byte', cells.join(', '), '–', '–', 'none: bytes counted, not timed', 'the input only');
}

// ---- today inbox: get_today_inbox's reply beside plain reads of the note, one process each (inbox.tsv) ----

const inboxRuns = lines('inbox.tsv').map(([round, load, tool, name, value]) => ({ round, load: Number(load), tool, name, value: Number(value) }));
if (inboxRuns.length) {
  const value = (round, name) => inboxRuns.find((r) => r.round === round && r.name === name);
  const inboxRounds = [...new Set(inboxRuns.map((r) => r.round))];
  const pairs = (name) =>
    inboxRounds.flatMap((round) => {
      const [p, q] = [value(round, 'inbox_reply'), value(round, name)];
      return p && q ? [{ value: p.value / q.value, loads: [p.load, q.load] }] : [];
    });
  const median = (name) => med(inboxRuns.filter((r) => r.name === name).map((r) => r.value));
  const toQuote = pairs('inbox_quote');
  const toRead = pairs('inbox_read');
  row(
    `today inbox: get_today_inbox through the dispatcher (settings read, note read and parsed, reply written), ${median('inbox_records')} records (${(median('inbox_bytes') / 1e6).toFixed(2)} MB note, ${(median('reply_bytes') / 1e6).toFixed(2)} MB reply)`,
    `median ${ms(median('inbox_reply'))}`,
    `the least any reply of this note costs: the note read and quoted whole as one JSON string ${ms(median('inbox_quote'))}; a plain read (its size, one buffer, read) ${ms(median('inbox_read'))}; read + memchr line count ${ms(median('inbox_memchr'))}`,
    `reply/quoted note ${x(med(toQuote.map((p) => p.value)))} (range ${range(toQuote)}), reply/read ${x(med(toRead.map((p) => p.value)))}; ${toQuote.length} rounds`,
    pairLoads([...toQuote, ...toRead]),
    "the note's size and its mix of records (the reply carries each record's title, body and preview, so it is larger than the note); the file is in the page cache for all; each is timed in a process of its own, so that neither runs on the heap the other left",
  );
}

// ---- capture with the real keyring (capture_keyring.json: one Google Benchmark JSON per run) ----

const captureDocs = existsSync(join(dir, 'capture_keyring.json'))
  ? readFileSync(join(dir, 'capture_keyring.json'), 'utf8')
      .split(/^(?=\{$)/m)
      .map((t) => {
        try {
          return JSON.parse(t);
        } catch {
          return null;
        }
      })
      .filter(Boolean)
  : [];
for (const [variant, what] of [
  ['no_key_stored', 'no key stored'],
  ['key_stored', 'key stored'],
]) {
  const taken = captureDocs.flatMap((d) =>
    d.benchmarks.filter((b) => b.name.split('/')[1] === variant).map((b) => ({ ...b, load: d.context.load_avg?.[0] })),
  );
  if (!taken.length) continue;
  const m = (k) => med(taken.map((b) => b[k]));
  row(
    `capture: save_text_record via dispatch_command, real Secret Service (private gnome-keyring), ${what}, ${taken[0].iterations} calls, medians of ${taken.length} run${taken.length > 1 ? 's' : ''}`,
    `p50 ${us(m('capture_p50_us'))}, p99 ${us(m('capture_p99_us'))}`,
    `durable plain append (open O_APPEND, write, fdatasync, close), call by call beside it: p50 ${us(m('plain_p50_us'))}, p99 ${us(m('plain_p99_us'))}`,
    `p50 ${x(m('ratio_p50'))}, p99 ${x(m('ratio_p99'))}`,
    loadText(taken.map((b) => b.load).filter(Number.isFinite)),
    'the disk under the build folder (fdatasync is most of both), the keyring daemon and the load',
  );
}

// ---- the application (bench/shell_bench.py) ----

const start = json('app_startup.json');
if (start?.ratio_to_bare_like)
  row(
    `application start-up (${start.runs} runs, in turn)`,
    `first paint median ${start.first_paint_ms.median} ms, tray icon ${start.tray_icon_ms.median} ms`,
    `bare page like the program (its engine settings, window and capture page, given the program's answers) first paint median ${start.bare_like_first_paint_ms.median} ms; bare web view with the engine's defaults on a small page ${start.bare_first_paint_ms.median} ms`,
    `${x(start.ratio_to_bare_like.median)} the like-the-program page's first paint (median of the runs' ratios; range ${x(start.ratio_to_bare_like.min)}–${x(start.ratio_to_bare_like.max)}); ${x(start.ratio_to_bare.median)} the default bare page's`,
    loadText(start.load),
    "the load (the engine's start-up is mostly processes and libraries being loaded); whether the engine's libraries are in the page cache",
  );
const mem = json('app_memory.json');
// Memory of the process tree beside the two bare pages, medians of runs with all three side by side.
for (const [key, what] of [
  ['main_shown', 'main shown'],
  ['both_windows', 'main and settings shown'],
  ['hidden_60s', 'both hidden, after 60 s'],
]) {
  const m = mem?.states?.[key];
  if (!m) continue;
  const parts = (t) =>
    Object.entries(t.pss_by_kind)
      .map(([k, v]) => `${k} ${v}`)
      .join(', ');
  const whole = (t) => `PSS ${mib(t.pss)} (${parts(t)}), private ${mib(t.private)}, distinct pages ${mib(t.distinct)}`;
  const windows = `${m.bare_windows} window${m.bare_windows > 1 ? 's' : ''}`;
  const shown = m.elements
    ? ` (its pages given the program's answers: ${Object.values(m.elements).join(' and ')} elements, as the program's)`
    : '';
  const above = (ref) =>
    `PSS ${signed(m[`above_${ref}_pss`].median)}, private ${signed(m[`above_${ref}_private`].median)}, distinct pages ${signed(m[`above_${ref}_distinct`].median)}`;
  row(
    `application memory, ${what} (median of ${mem.runs})`,
    whole(m.fennick),
    `bare page with our engine settings, window sizes and pages${shown}, ${windows}: ${whole(m.bare_like)}; bare page with the engine's defaults, ${windows}: ${whole(m.bare)}`,
    `above the bare page with our settings: ${above('bare_like')}; against the default bare page: ${above('bare')}`,
    loadText(mem.load),
    "the engine settings (Qt Quick's software backend, one renderer per site, the allocator's threshold: any page can take them, and they put the program below the default bare page); for PSS, how much of the same libraries other programs map; not the load",
  );
}
if (mem?.hidden_idle) {
  const i = mem.hidden_idle;
  const last = (k) => i[`${k}_per_minute`]?.at(-1);
  row(
    `application hidden for ${i.minutes} more minutes`,
    `anonymous ${mib(last('anon'))} and shared memory ${mib(last('shmem'))} at the last minute: growth ${i.anon_growth_per_hour_extrapolated} MiB/h anonymous, ${i.shmem_growth_per_hour_extrapolated} MiB/h shared (least squares over the minutes, per hour)`,
    '–',
    '–',
    loadText(mem.load),
    'what the program does while hidden; not the load',
  );
}
const hot = json('app_hotkey.json');
if (hot?.fennick)
  row(
    `quick-append hotkey to note (${hot.presses} presses each, in turn)`,
    `p50 ${hot.fennick.p50_ms} ms, p90 ${hot.fennick.p90_ms} ms`,
    `a bare X11 client (bench/references/hotkey_append.cpp) grabbing Ctrl+Alt+V on the root window of a desktop of its own, reading the clipboard's text and appending it with fdatasync: p50 ${hot.reference.p50_ms} ms, p90 ${hot.reference.p90_ms} ms`,
    `${x(hot.ratio.median)} (median of the presses' ratios; range ${x(hot.ratio.min)}–${x(hot.ratio.max)})`,
    loadText(hot.load),
    "both include xdotool's start and the X server passing the press; the disk (fdatasync); the load",
  );
const today = json('app_today.json');
if (today?.ratio_to_like) {
  row(
    `today view: open ${today.records} records (${(today.note_bytes / 1e6).toFixed(2)} MB note), ${today.runs} runs, in turn`,
    `median ${today.open_ms_median} ms (empty note ${today.empty_open_ms_median} ms); renderer +${today.renderer_above_empty_mib_median} MiB above its empty view`,
    `bare page like the program (its engine settings, window and capture page) given the program's own answer for that day, fetched by URL as the program's is: median ${today.like_open_ms_median} ms (empty note ${today.like_empty_open_ms_median} ms); renderer +${today.like_renderer_above_empty_mib_median} MiB`,
    `${x(today.ratio_to_like.median)} (median of the runs' ratios; range ${x(today.ratio_to_like.min)}–${x(today.ratio_to_like.max)}): the program's native side (settings, note read and parsed, the reply written and held)`,
    loadText(today.load),
    "the note's size (read, parse and the reply grow with it; the page keeps only the cards in view) and the load",
  );
}
const bind = json('app_bind.json');
if (bind?.ratio_to_reference)
  row(
    `start to hotkeys bound on KDE Plasma 5.27 (kwin_wayland, xdg-desktop-portal-kde), ${bind.runs} starts each, in turn`,
    `median ${bind.fennick.median_ms} ms (range ${bind.fennick.min_ms}–${bind.fennick.max_ms} ms)`,
    `a Qt client of the portal binding two shortcuts and nothing else (bench/references/portal_bind.cpp): median ${bind.reference.median_ms} ms; the same in Python with dbus-python (tests/e2e/env/portal_client.py): median ${bind.python.median_ms} ms`,
    `${x(bind.ratio_to_reference.median)} the Qt client's (median of the runs' ratios; range ${x(bind.ratio_to_reference.min)}–${x(bind.ratio_to_reference.max)}); ${x(bind.ratio_to_python.median)} the Python client's (range ${x(bind.ratio_to_python.min)}–${x(bind.ratio_to_python.max)})`,
    loadText(bind.load),
    "from the exec to the portal's answer to the session (KDE binds the keys with it): the program's libraries loaded and the engine's OpenGL context made in QApplication's constructor come first, before it can ask the bus; the load",
  );

// A benchmark of the application that gave no figures says so, with where its reasons are.
for (const [name, what] of [
  ['app_startup', 'application start-up'],
  ['app_memory', 'application memory'],
  ['app_hotkey', 'quick-append hotkey to note'],
  ['app_today', 'today view'],
  ['app_bind', 'start to hotkeys bound on KDE Plasma'],
]) {
  if (existsSync(join(dir, `${name}.log`)) && !json(`${name}.json`))
    row(what, `no result: see ${join(dir, `${name}.log`)}`, '–', '–', '–', '–');
}

console.log('| measurement | ours | reference | ratio | load average (median, range) | what the figure depends on |');
console.log('|---|---|---|---|---|---|');
console.log(rows.join('\n'));
