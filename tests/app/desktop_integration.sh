#!/usr/bin/env bash
# Desktop integration tests of the real program: a private X server (Xvfb) with a window manager
# (openbox) and a tray (trayer), a private session bus with a notification service that records
# what it gets, xdotool for keys and clicks, xclip and a small clipboard owner for the clipboard.
# Usage: desktop_integration.sh <fennick> <clip owner> <drag source> <work dir>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fennick=$1 clip_owner=$2 drag_source=$3 work=$4

# The whole run lives in a private session bus, so nothing is left behind when it ends.
if [ -z "${FENNICK_IN_TEST_SESSION:-}" ]; then
  exec timeout -k 5 280 dbus-run-session -- env FENNICK_IN_TEST_SESSION=1 bash "$0" "$@"
fi

rm -rf "$work" && mkdir -p "$work"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_DISABLE_SANDBOX=1  # tests run as root; never set for the program itself
notes=$HOME/Documents/Fennick
port=$((20000 + RANDOM % 20000))

. "$here/helpers/desktop_session.sh"
start_x_desktop "$work"
/usr/bin/python3 "$here/helpers/notification_recorder.py" "$work/notifications.jsonl" >"$work/recorder.log" 2>&1 &
children+=($!)
wait_for 10 grep -q ready "$work/recorder.log" || { echo "notification recorder did not start"; exit 1; }

# Geometry "x y" of the program's tray icon (a small window of class fennick inside the panel).
tray_icon_position() {
  xwininfo -root -tree | sed -n 's/.*"fennick": ("fennick" "fennick")  \([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]*  +\([-0-9]*\)+\([-0-9]*\).*/\1 \2 \3 \4/p' |
    awk '$1 < 64 && $2 < 64 { print $3 + int($1 / 2), $4 + int($2 / 2); exit }'
}
tray_icon_present() { [ -n "$(tray_icon_position)" ]; }

main_window() { xdotool search --onlyvisible --name '^Fennick$' 2>/dev/null | head -1; }
main_visible() { [ -n "$(main_window)" ]; }
main_hidden() { [ -z "$(main_window)" ]; }

app_pid=
start_app() {  # <log name>
  QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:$port "$fennick" >"$work/$1.out" 2>"$work/$1.err" &
  app_pid=$!
  children+=($app_pid)
}

cdp() { timeout 20 node --experimental-websocket "$here/cdp.mjs" "$port" "fennick://localhost/" "$1"; }
page_ready() { [ "$(cdp 'document.readyState === "complete" && !!document.querySelector("body *")')" = true ]; }

today_note() { echo "$notes/$(date +%Y-%m-%d).md"; }
note_contains() { grep -qF -- "$1" "$(today_note)" 2>/dev/null; }

# --- start-up, tray, window -------------------------------------------------------------------
start_trayer "$work" || { echo "trayer did not start"; exit 1; }
start_app first
check "main window appears" wait_for 20 main_visible
check "tray icon appears" wait_for 20 tray_icon_present
check "the page of main loads" wait_for 30 page_ready
check "start-up writes no failure" bash -c "! grep -q '^failed to\|^error while\|^unable to' '$work/first.err'"

# --- the settings window: created on request, hidden on close, navigated by event ---------------
settings_visible() { [ -n "$(xdotool search --onlyvisible --name '^Fennick Settings$' 2>/dev/null)" ]; }
click_link() { cdp "(() => { const a = [...document.querySelectorAll('a')].find((e) => e.textContent.trim() === '$1'); if (!a) return false; a.click(); return true; })()"; }
click_link Settings >/dev/null
check "Settings link creates the settings window" wait_for 20 settings_visible
check "the settings window shows /settings" wait_for 20 bash -c "[ \"\$(timeout 10 node --experimental-websocket '$here/cdp.mjs' $port fennick://localhost/ 'location.pathname' >/dev/null; curl -s http://127.0.0.1:$port/json | grep -c 'fennick://localhost/settings')\" -ge 1 ]"
swid=$(xdotool search --onlyvisible --name '^Fennick Settings$' | head -1)
xdotool windowactivate --sync "$swid" >/dev/null 2>&1; xdotool key alt+F4
check "closing the settings window hides it" wait_for 10 bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^Fennick Settings\$')\" ]"
click_link Prompts >/dev/null
check "Prompts shows the same settings window again" wait_for 20 settings_visible
check "the navigate event moves it to /prompts without a new window" wait_for 20 bash -c "curl -s http://127.0.0.1:$port/json | grep -q '\"url\": \"fennick://localhost/prompts\"' && [ \$(xdotool search --name '^Fennick Settings\$' | wc -l) = 1 ]"

# --- a file dropped onto main reaches the page with its path, which saves it ------------------
swid=$(xdotool search --onlyvisible --name '^Fennick Settings$' | head -1)
if [ -n "$swid" ]; then
  xdotool windowactivate --sync "$swid" >/dev/null 2>&1; xdotool key alt+F4
  wait_for 10 bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^Fennick Settings\$')\" ]"
fi
mkdir -p "$work/dropped"
convert -size 3x3 xc:green "$work/dropped/photo one.png"
convert -size 3x3 xc:blue "$work/dropped/neighbour.png"
# The folder is dropped too: it must not open what lies in it to the pages.
"$drag_source" "$work/dropped/photo one.png" "$work/dropped" >"$work/drag.out" 2>&1 &
drag_pid=$!
children+=($drag_pid)
wait_for 10 grep -q ready "$work/drag.out"
drag_source_window() { xdotool search --onlyvisible --name '^drag source$' | head -1; }
wait_for 10 bash -c "[ -n \"\$(xdotool search --onlyvisible --name '^drag source\$')\" ]"
src=$(drag_source_window)
dst=$(main_window)
# The pointer is moved only where it is not already (xdotool's --sync waits for good otherwise).
pointer_to() {
  eval "$(xdotool getmouselocation --shell)"
  [ "$X" = "$1" ] && [ "$Y" = "$2" ] || xdotool mousemove --sync "$1" "$2"
}
if [ -n "$src" ] && [ -n "$dst" ]; then
  xdotool windowactivate --sync "$dst" >/dev/null 2>&1
  eval "$(xdotool getwindowgeometry --shell "$src")"; sx=$((X + WIDTH / 2)) sy=$((Y + HEIGHT / 2))
  eval "$(xdotool getwindowgeometry --shell "$dst")"; dx=$((X + WIDTH / 2)) dy=$((Y + HEIGHT / 2))
  pointer_to "$sx" "$sy"
  xdotool mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    pointer_to $((sx + (dx - sx) * i / 8)) $((sy + (dy - sy) * i / 8))
  done
  # The target answers one position at a time; each nudge asks it again until it accepts.
  accepted() {
    local last
    last=$(grep '^accepted ' "$work/drag.out" | tail -1)
    [ -n "$last" ] && [ "$last" != 'accepted 0' ]
  }
  for i in $(seq 100); do
    wait_for 1 accepted && break
    pointer_to $((dx + i % 2)) "$dy"
  done
  xdotool mouseup 1
fi
check "the drop is accepted by the window" wait_for 10 grep -q 'drag ended 1' "$work/drag.out"
check "the dropped image is saved as a record of today's note" wait_for 15 note_contains "![[attachments/"
kill "$drag_pid" 2>/dev/null

# --- the application protocol serves every file of the built front-end and every route -----------
frontend_build=$(cd "$here/../../frontend" && pwd)/build
if [ -d "$frontend_build" ]; then
  manifest=$(cd "$frontend_build" && find . -type f | sed 's|^\.||' | sort | while read -r f; do
    printf '["%s","%s"],' "$f" "$(sha256sum "$frontend_build$f" | cut -d' ' -f1)"; done)
  served=$(cdp "(async () => {
    const files = [${manifest%,}];
    const get = (path) => new Promise((resolve) => {
      const x = new XMLHttpRequest(); x.open('GET', path); x.responseType = 'arraybuffer';
      x.onload = () => resolve(x.response); x.onerror = () => resolve(null); x.send(); });
    const hex = async (buf) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', buf))]
      .map((b) => b.toString(16).padStart(2, '0')).join('');
    const bad = [];
    for (const [path, sum] of files) { const b = await get(path); if (!b || (await hex(b)) !== sum) bad.push(path); }
    const frame = await hex(await get('/index.html'));
    for (const route of ['/', '', '/settings', '/settings/', '/prompts', '/no-such-route'])
      { const b = await get(route || '/'); if (!b || (await hex(b)) !== frame) bad.push('route ' + route); }
    return bad.join(' ');
  })()")
  check "app protocol serves every file byte for byte and every route (${served})" [ "$served" = '""' ]
else
  fail "the front-end is built ($frontend_build)"
fi

# --- the local-file protocol refuses everything outside its scope -----------------------------
mkdir -p "$notes/attachments/2024/05" "$work/outside" "$work/trap"
convert -size 2x2 xc:red "$notes/attachments/2024/05/in scope.png"
convert -size 2x2 xc:blue "$work/outside/secret.png"
ln -s "$work/outside" "$work/trap/attachments"
ln -s /etc "$work/trap2" 2>/dev/null; mkdir -p "$work/etclink" && ln -s /etc "$work/etclink/attachments"
ln -s "$work/outside/secret.png" "$notes/attachments/link.png"
enc() { node -e 'process.stdout.write("fennick-file://localhost/" + encodeURIComponent(process.argv[1]))' "$1"; }
a=$notes/attachments
images=$(cdp "(async () => {
  const load = (src) => new Promise((resolve) => { const i = new Image();
    i.onload = () => resolve('loaded'); i.onerror = () => resolve('refused'); i.src = src; });
  const cases = {
    inScope: '$(enc "$a/2024/05/in scope.png")',
    outside: '$(enc "$work/outside/secret.png")',
    dotdot: '$(enc "$a/../../../outside/secret.png")',
    encodedDots: 'fennick-file://localhost/' + '$(enc "$a")'.split('localhost/')[1] + '%2F%2e%2e%2F%2e%2e%2F%2e%2e%2Foutside%2Fsecret.png',
    rawDots: 'fennick-file://localhost/%2e%2e/%2e%2e/$(enc "$work/outside/secret.png" | sed 's|.*localhost/||')',
    unencodedSlashes: 'fennick-file://localhost$work/outside/secret.png',
    symlinkDir: '$(enc "$work/trap/attachments/secret.png")',
    symlinkEtc: '$(enc "$work/etclink/attachments/passwd")',
    linkInAttachments: '$(enc "$a/link.png")',
    dropped: '$(enc "$work/dropped/photo one.png")',
    inDroppedFolder: '$(enc "$work/dropped/neighbour.png")',
  };
  const out = {};
  for (const [k, v] of Object.entries(cases)) out[k] = await load(v);
  return out;
})()")
echo "     local files: $images"
check "local file in the scope loads" grep -q '"inScope":"loaded"' <<<"$images"
check "a dropped file joins the scope" grep -q '"dropped":"loaded"' <<<"$images"
for k in outside dotdot encodedDots rawDots unencodedSlashes symlinkDir symlinkEtc linkInAttachments inDroppedFolder; do
  check "local file refused: $k" grep -q "\"$k\":\"refused\"" <<<"$images"
done

# --- the command channel and the permission set -----------------------------------------------
bridge=$(cdp "(async () => {
  const { QWebChannel } = await new Promise((r) => r({ QWebChannel: window.QWebChannel }));
  const shell = await new Promise((resolve) => {
    const load = () => new window.QWebChannel(qt.webChannelTransport, (c) => resolve(c.objects.shell));
    if (window.QWebChannel) return load();
    const s = document.createElement('script'); s.src = 'qrc:///qtwebchannel/qwebchannel.js'; s.onload = load;
    s.onerror = () => resolve(null); document.head.appendChild(s);
  });
  if (!shell) return 'no channel';
  let id = 1000; const pending = new Map();
  shell.answered.connect((callId, ok, payload) => { const p = pending.get(callId); if (p) { pending.delete(callId); p([ok, payload]); } });
  const send = (kind, name, args) => new Promise((r) => { const c = ++id; pending.set(c, r); shell[kind](c, name, args); });
  return {
    label: shell.label,
    unknown: await send('invoke', 'no_such_command', '{}'),
    list: await send('call', 'window.list', '{}'),
    close: await send('call', 'window.close', '{\"label\":\"main\"}'),
    createOther: await send('call', 'window.create', '{\"label\":\"evil\",\"url\":\"/\"}'),
    createRemote: await send('call', 'window.create', '{\"label\":\"settings\",\"url\":\"https://example.com/\"}'),
    repeatedKeys: await send('call', 'window.show', '{\"label\":\"main\",\"label\":\"main\"}'),
    openFile: await send('call', 'url.open', '{\"url\":\"file:///etc/passwd\"}'),
    notify: await send('call', 'notification.show', '{\"body\":\"a < b & c > d\"}'),
    windowOpen: (window.open('https://example.com/'), window.open('fennick://localhost/settings'), true),
  };
})()")
echo "     channel: $bridge"
check "channel: label of the window" grep -q '"label":"main"' <<<"$bridge"
check "channel: unknown command rejected" grep -qF '"unknown":[false,"\"Command no_such_command not found\""]' <<<"$bridge"
check "channel: window list, hidden windows included" grep -qF '"list":[true,"[\"main\",\"settings\"]"]' <<<"$bridge"
check "channel: operation outside the set refused" grep -qF '"close":[false,"\"window.close not allowed on window main\""]' <<<"$bridge"
check "channel: only the settings window may be created" grep -q '"createOther":\[false' <<<"$bridge"
check "channel: windows only on application paths" grep -q '"createRemote":\[false' <<<"$bridge"
check "channel: repeated keys refused" grep -q '"repeatedKeys":\[false' <<<"$bridge"
check "channel: file URLs are never opened" grep -q '"openFile":\[false' <<<"$bridge"
check "channel: main may notify" grep -qF '"notify":[true,"null"]' <<<"$bridge"
check "notification body reaches the service escaped" grep -qF '"body": "a &lt; b &amp; c &gt; d"' "$work/notifications.jsonl"
settings_notify=$(timeout 20 node --experimental-websocket "$here/cdp.mjs" "$port" "fennick://localhost/prompts" "(async () => {
  const shell = await new Promise((resolve) => {
    const s = document.createElement('script'); s.src = 'qrc:///qtwebchannel/qwebchannel.js';
    s.onload = () => new window.QWebChannel(qt.webChannelTransport, (c) => resolve(c.objects.shell));
    s.onerror = () => resolve(null); document.head.appendChild(s);
  });
  if (!shell) return 'no channel';
  return await new Promise((r) => { shell.answered.connect((id, ok, payload) => { if (id === 7) r([shell.label, ok, payload]); });
    shell.call(7, 'notification.show', '{\"body\":\"x\"}'); });
})()")
check "channel: settings may not notify ($settings_notify)" grep -qF '["settings",false,"\"notification.show not allowed on window settings\""]' <<<"$settings_notify"
pages=$(curl -s "http://127.0.0.1:$port/json" | grep -c '"type": "page"')
check "channel: window.open opens nothing ($pages pages)" [ "$pages" = 2 ]
# The page's navigation away ends (the frame stops loading) before its address is read.
nav=$(timeout 20 node --experimental-websocket "$here/cdp.mjs" "$port" "fennick://localhost/" \
  "location.href = 'https://example.com/'" 15 Page.frameStoppedLoading "location.href")
check "navigation away from the program is cancelled ($nav)" [ "$nav" = '"fennick://localhost/"' ]

# --- closing hides; the show hotkey brings main back ------------------------------------------
close_main() {  # a close request through the window manager (Alt+F4 in openbox)
  local wid
  wid=$(main_window)
  [ -n "$wid" ] || return 1
  xdotool windowactivate --sync "$wid" >/dev/null 2>&1
  xdotool key alt+F4
  wait_for 10 main_hidden
}
check "closing main hides it" close_main
check "the process keeps running after close" kill -0 "$app_pid"
xdotool key ctrl+alt+j
check "show hotkey brings main up" wait_for 10 main_visible
close_main
xdotool key Num_Lock ctrl+alt+j Num_Lock
check "show hotkey works with NumLock on" wait_for 10 main_visible

# --- a left click on the tray icon brings main up when the button is released -----------------
close_main
read -r tx ty <<<"$(tray_icon_position)"
pointer_to "$tx" "$ty"
xdotool mousedown 1
# The quick-append hotkey, pressed while the button is held, reaches the program after the press:
# once its record is written, the press has had whatever effect it has.
printf 'while the button is held %s' "$RANDOM" >"$work/held.txt"
xclip -selection clipboard -i "$work/held.txt"
xdotool key ctrl+alt+v
wait_for 15 note_contains "$(cat "$work/held.txt")"
check "pressing the left button on the tray icon does nothing yet" main_hidden
xdotool mouseup 1
check "releasing it brings main up" wait_for 10 main_visible

# --- quick append of the clipboard ------------------------------------------------------------
printf 'quick plain %s' "$RANDOM" >"$work/plain.txt"
plain=$(cat "$work/plain.txt")
xclip -selection clipboard -i "$work/plain.txt"
xdotool key ctrl+alt+v
check "quick append writes the clipboard text into today's note" wait_for 15 note_contains "$plain"
check "quick append notifies" wait_for 10 grep -q '"app": "Fennick", "summary": "Fennick", "body": "已追加到今日记录"' "$work/notifications.jsonl"
"$clip_owner" "plain fallback" "<p>from <b>html</b> $RANDOM</p>" >"$work/clip.out" 2>&1 &
clip_pid=$!
children+=($clip_pid)
wait_for 10 grep -q ready "$work/clip.out"
xdotool key ctrl+alt+v
check "quick append converts clipboard HTML" wait_for 15 note_contains "from **html**"
kill "$clip_pid" 2>/dev/null

# --- a second start hands over to the running one, which brings main up ------------------------
fennick_windows() { xdotool search --name '^Fennick$' 2>/dev/null | wc -l; }
windows_before=$(fennick_windows)
close_main
QTWEBENGINE_REMOTE_DEBUGGING= timeout 60 "$fennick" >"$work/handover.out" 2>"$work/handover.err"
code=$?
check "a second start ends with 0 (got $code)" [ "$code" = 0 ]
check "a second start writes nothing" [ ! -s "$work/handover.err" ]
check "a second start brings the running main up" wait_for 10 main_visible
check "a second start leaves no window of its own" [ "$(fennick_windows)" = "$windows_before" ]

# --- a start that cannot see the running one (no session bus): refused hotkeys, start-up goes on -
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/fennick-bus QTWEBENGINE_REMOTE_DEBUGGING= "$fennick" \
  >"$work/second.out" 2>"$work/second.err" &
second_pid=$!
children+=($second_pid)
check "without a session bus the start says it goes on by itself" \
  wait_for 20 grep -q '^failed to look for a running fennick, starting on its own: no session bus: ' "$work/second.err"
check "refused hotkey is reported on standard error" wait_for 20 grep -q '^failed to register global hotkeys: ' "$work/second.err"
check "the second instance still starts its window" wait_for 20 bash -c "[ \$(xdotool search --name '^Fennick\$' | wc -l) -ge 2 ]"
check "the second instance keeps running" kill -0 "$second_pid"
kill "$second_pid" 2>/dev/null; wait "$second_pid" 2>/dev/null

# --- the tray menu: Quit exits 0 --------------------------------------------------------------
read -r tx ty <<<"$(tray_icon_position)"
if [ -n "${tx:-}" ]; then
  xdotool mousemove "$tx" "$ty" click 3
  # The menu: a top-level window of the program, wider than the icon and lower than a page.
  menu_shown() {
    xwininfo -root -children | sed -n 's/.*"fennick": ("fennick" "fennick")  \([0-9]*\)x\([0-9]*\)+.*/\1 \2/p' |
      awk '$1 >= 60 && $2 < 200 { found = 1 } END { exit !found }'
  }
  check "right click opens the tray menu" wait_for 5 menu_shown
  # The keys go to the menu's own window: a Qt pop-up takes every key its program gets, grab or
  # not; Return alone as a press, since the menu's window goes with it. Up from the top is Quit.
  menu=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "fennick": ("fennick" "fennick")  \([0-9]*\)x\([0-9]*\)+.*/\1 \2 \3/p' |
    awk '$2 >= 60 && $3 < 200 { print $1; exit }')
  xdotool key --window "$menu" Up
  xdotool keydown --window "$menu" Return
fi
code=timeout
for _ in $(seq 100); do
  if ! kill -0 "$app_pid" 2>/dev/null; then wait "$app_pid"; code=$?; break; fi
  sleep 0.1
done
check "tray menu Quit exits with 0 (got $code)" [ "$code" = 0 ]

# --- without a tray host: one line on standard error, the program goes on ---------------------
kill "$trayer_pid" 2>/dev/null; wait "$trayer_pid" 2>/dev/null
start_app notray
check "without a tray the window still appears" wait_for 20 main_visible
check "without a tray one line says so" wait_for 10 grep -q '^failed to show tray icon: ' "$work/notray.err"
check "without a tray the program keeps running" kill -0 "$app_pid"
# Ended before the next start, which would otherwise hand over to it.
kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null

# --- without X11 (another windowing system): registration fails clearly, start-up goes on -------
QT_QPA_PLATFORM=offscreen QTWEBENGINE_REMOTE_DEBUGGING= "$fennick" >"$work/nox11.out" 2>"$work/nox11.err" &
nox11_pid=$!
children+=($nox11_pid)
check "without X11 the hotkeys fail with a clear line" \
  wait_for 20 grep -q '^failed to register global hotkeys: global hotkeys need an X11 display' "$work/nox11.err"
check "without X11 the program keeps running" kill -0 "$nox11_pid"
kill "$nox11_pid" 2>/dev/null; wait "$nox11_pid" 2>/dev/null

# --- the application cannot be built (no display): one line, exit code 101 ---------------------
DISPLAY=:9999 QT_QPA_PLATFORM=xcb timeout 30 "$fennick" >"$work/nodisplay.out" 2>"$work/nodisplay.err"
code=$?
check "no display: exit code 101 (got $code)" [ "$code" = 101 ]
check "no display: one line names the failure" grep -q '^error while running fennick: .*platform plugin' "$work/nodisplay.err"

# --- a StatusNotifierItem tray host (as on KDE, or GNOME with AppIndicator): the host reports clicks -
wait_for 10 bash -c "! kill -0 $app_pid"
/usr/bin/python3 "$here/helpers/status_notifier_watcher.py" "$work/sni_items.txt" >"$work/sni.log" 2>&1 &
sni_pid=$!
children+=($sni_pid)
wait_for 10 grep -q ready "$work/sni.log"
QTWEBENGINE_REMOTE_DEBUGGING= "$fennick" >"$work/sni.out" 2>"$work/sni.err" &
sni_app=$!
children+=($sni_app)
check "with a StatusNotifierItem host the window appears" wait_for 20 main_visible
check "the tray icon registers with the host" wait_for 20 test -s "$work/sni_items.txt"
item=$(head -1 "$work/sni_items.txt" 2>/dev/null)
# Each call returns once the program has handled it.
sni_call() { dbus-send --session --print-reply --dest="$item" /StatusNotifierItem "org.kde.StatusNotifierItem.$1" int32:10 int32:10 >/dev/null; }
close_main
sni_call SecondaryActivate
check "a middle click reported by the host does not bring main up" main_hidden
sni_call Activate
check "a click reported by the host brings main up" wait_for 10 main_visible
check "with a StatusNotifierItem host no tray line is written" bash -c "! grep -q '^failed to show tray icon' '$work/sni.err'"
kill "$sni_app" "$sni_pid" 2>/dev/null

# --- configured hotkeys: one parse failure replaces both texts; our own two on one combination ---
wait_for 10 bash -c "! kill -0 $sni_app"
settings_file=$XDG_CONFIG_HOME/Fennick/settings.json
mkdir -p "$(dirname "$settings_file")"
# name | show_capture | quick_append_clipboard | the one line expected on standard error
while IFS='|' read -r name show quick line; do
  printf '{"save_dir":"%s","hotkeys":{"show_capture":"%s","quick_append_clipboard":"%s"},"tags":[],"ai":{"enabled":false,"api_key":null,"model":"m","active_prompt_id":"p","prompts":[]}}' \
    "$notes" "$show" "$quick" >"$settings_file"
  QTWEBENGINE_REMOTE_DEBUGGING= "$fennick" >"$work/hk-$name.out" 2>"$work/hk-$name.err" &
  hk_app=$!
  children+=($hk_app)
  wait_for 20 main_visible
  wait_for 20 grep -qxF -- "$line" "$work/hk-$name.err"
  close_main
  # Pressed until the grab is in place; a press before it reaches no window of the program. Once
  # the hotkey works, set-up has written every line it writes.
  shown=1
  for _ in $(seq 20); do
    xdotool key ctrl+alt+j
    wait_for 1 main_visible && { shown=0; break; }
  done
  check "hotkeys $name: Ctrl+Alt+J shows main" [ $shown = 0 ]
  # (no tray host runs here any more: its own line is left out of the count)
  check "hotkeys $name: one line on standard error" \
    bash -c "[ \"\$(grep -v '^failed to show tray icon' '$work/hk-$name.err' | grep -c '^failed to')\" = 1 ] && grep -qxF -- '$line' '$work/hk-$name.err'"
  kill "$hk_app" 2>/dev/null; wait "$hk_app" 2>/dev/null
done <<'CASES'
bad_show|Ctrl+Alt+Nope|Ctrl+Alt+K|failed to parse configured hotkeys, using defaults: unknown key `Nope` in hotkey `Ctrl+Alt+Nope`
bad_quick|Ctrl+Alt+K|Ctrl+Alt+Nope|failed to parse configured hotkeys, using defaults: unknown key `Nope` in hotkey `Ctrl+Alt+Nope`
same_combination|Ctrl+Alt+J|alt+ctrl+j|failed to register global hotkeys: hotkey alt+ctrl+j is already registered by this program
CASES
rm -f "$settings_file"

echo "$failures failure(s)"
[ "$failures" = 0 ]
