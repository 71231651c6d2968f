#!/usr/bin/env bash
# End-to-end suite: drives the built application as a user would, on a private desktop session.
#
# It builds nothing of the application (make test has built build/release). It starts, in this
# order, and tears down on every way out: a private mount namespace whose /etc/hosts maps the
# chat-completions host to 127.0.0.1 and whose CA bundle trusts a test CA made here (skipped, with
# the TLS scenarios, where unshare is not allowed) and, where allowed, a private network namespace
# (so the fake service's port cannot collide with another run), a private D-Bus session, Xvfb with
# openbox, a recording notification service, an unlocked gnome-keyring and trayer. The scenarios themselves
# (tests/e2e/scenarios) start the application, the fake service and the clipboard owners.
#
#   FENNICK_BIN   the binary under test (default build/release/src/app/fennick)
#   E2E_FILTER    optional: run only scenario files whose name contains this text
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
self=$here/$(basename "$0")
stage=${FENNICK_E2E_STAGE:-outer}

log() { echo "e2e: $*" >&2; }

if [ "$stage" = outer ]; then
  export FENNICK_BIN=${FENNICK_BIN:-$repo/build/release/src/app/fennick}
  [[ $FENNICK_BIN = /* ]] || FENNICK_BIN=$repo/$FENNICK_BIN
  # A missing binary fails the run: the scenarios would only be skipped.
  if [ ! -x "$FENNICK_BIN" ]; then
    log "the application binary $FENNICK_BIN is not built (make build)"
    exit 1
  fi
  export E2E_ARTIFACTS=$repo/build/e2e-artifacts
  rm -rf "$E2E_ARTIFACTS"
  mkdir -p "$E2E_ARTIFACTS"
  E2E_ROOT=$(mktemp -d /tmp/fennick-e2e.XXXXXX)
  export E2E_ROOT
  cleanup_outer() {
    # Keep the session's logs with the artifacts; the rest goes.
    cp -r "$E2E_ROOT/logs" "$E2E_ARTIFACTS/" 2>/dev/null || true
    rm -rf "$E2E_ROOT"
  }
  trap cleanup_outer EXIT
  mkdir -p "$E2E_ROOT/logs"

  timeout 300 bash "$repo/scripts/install-npm.sh" tests/e2e

  # The test helper (clipboard owner with several targets, XDND drag source, window watcher),
  # rebuilt when stale.
  helper=$repo/build/e2e-helper/e2e_helper
  if [ ! -x "$helper" ] || [ "$here/helper/e2e_helper.cpp" -nt "$helper" ]; then
    mkdir -p "$(dirname "$helper")"
    # shellcheck disable=SC2046
    timeout 120 g++ -std=c++20 -O1 -fPIC "$here/helper/e2e_helper.cpp" -o "$helper" \
      $(pkg-config --cflags --libs Qt6Widgets xcb)
  fi
  export E2E_HELPER=$helper

  # Key presses through kwin's own input, for the scenario on KDE's real stack.
  fake_keys=$repo/build/e2e-helper/fake_keys
  protocol=/usr/share/plasma-wayland-protocols/fake-input.xml
  if [ ! -x "$fake_keys" ] || [ "$here/helper/fake_keys.c" -nt "$fake_keys" ]; then
    generated=$repo/build/e2e-helper/fake-input
    mkdir -p "$generated"
    wayland-scanner client-header "$protocol" "$generated/fake-input-client-protocol.h"
    wayland-scanner private-code "$protocol" "$generated/fake-input-protocol.c"
    # shellcheck disable=SC2046
    timeout 120 gcc -std=c11 -O1 -I"$generated" "$here/helper/fake_keys.c" "$generated/fake-input-protocol.c" \
      -o "$fake_keys" $(pkg-config --cflags --libs wayland-client)
  fi
  export E2E_FAKE_KEYS=$fake_keys

  # Test CA and the fake service's certificate for the real host name.
  tls=$E2E_ROOT/tls
  mkdir -p "$tls"
  (
    cd "$tls"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Fennick E2E Test CA" \
      -keyout ca.key -out ca.crt -addext basicConstraints=critical,CA:TRUE \
      -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=api.deepseek.com" -keyout server.key \
      -out server.csr 2>/dev/null
    printf 'subjectAltName=DNS:api.deepseek.com\nextendedKeyUsage=serverAuth\n' > ext.cnf
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
      -extfile ext.cnf -out server.crt 2>/dev/null
    cat /etc/ssl/certs/ca-certificates.crt ca.crt > ca-bundle.crt
    { cat /etc/hosts; echo "127.0.0.1 api.deepseek.com"; } > hosts
  )
  export E2E_TLS_DIR=$tls

  export FENNICK_E2E_STAGE=namespace
  export E2E_NETNS=0
  if [ "${E2E_NO_UNSHARE:-}" != 1 ] && unshare -m -n --propagation private true 2>/dev/null; then
    # A network namespace of its own too: the fake service's port 443 and the DevTools ports
    # cannot collide with another run on this machine.
    export E2E_TLS=1 E2E_NETNS=1
    inner=(unshare -m -n --propagation private bash "$self" "$@")
  elif [ "${E2E_NO_UNSHARE:-}" != 1 ] && unshare -m --propagation private true 2>/dev/null; then
    export E2E_TLS=1
    inner=(unshare -m --propagation private bash "$self" "$@")
  else
    log "unshare -m is not allowed here: the scenarios that need the fake TLS service are skipped"
    export E2E_TLS=0
    inner=(bash "$self" "$@")
  fi
  # The whole session is one process group under this time limit; a signal to this script
  # reaches all of it through timeout.
  timeout -k 10 1500 "${inner[@]}" &
  child=$!
  trap 'kill -TERM $child 2>/dev/null' TERM INT HUP
  set +e
  wait $child
  rc=$?
  # A trapped signal ends the first wait early.
  if kill -0 $child 2>/dev/null; then
    wait $child
    rc=$?
  fi
  exit $rc
fi

if [ "$stage" = namespace ]; then
  if [ "$E2E_NETNS" = 1 ]; then
    ip link set lo up
  fi
  if [ "$E2E_TLS" = 1 ]; then
    # Private to this namespace: the application resolves and trusts the fake service.
    mount --bind "$E2E_TLS_DIR/hosts" /etc/hosts
    mount --bind "$E2E_TLS_DIR/ca-bundle.crt" /etc/ssl/certs/ca-certificates.crt
  fi
  # The bus and every service it activates see the session's own home, never the real one.
  export HOME=$E2E_ROOT/session-home
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
  export XDG_RUNTIME_DIR=$E2E_ROOT/run
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export FENNICK_E2E_STAGE=session
  exec dbus-run-session -- bash "$self" "$@"
fi

# stage = session: inside the private D-Bus session.
pids=()
cleanup_session() {
  local p
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    p=${pids[i]}
    kill "$p" 2>/dev/null || true
  done
  sleep 0.3
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
}
trap cleanup_session EXIT

logs=$E2E_ROOT/logs
# HOME is the session's own (the keyring lives there); each scenario gives the application a fresh one.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

wait_for() {  # seconds, description, command...
  local secs=$1 what=$2
  shift 2
  local end=$((SECONDS + secs))
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS >= end)); then
      log "timed out waiting for $what"
      return 1
    fi
    sleep 0.1
  done
}

# Xvfb on a free display.
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -noreset 5>"$logs/display" \
  >"$logs/xvfb.log" 2>&1 &
pids+=($!)
wait_for 15 "Xvfb" test -s "$logs/display"
export DISPLAY=:$(tr -d '[:space:]' <"$logs/display")
wait_for 10 "the X display" xdpyinfo
log "Xvfb on $DISPLAY"

openbox --sm-disable >"$logs/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 "openbox" bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

export E2E_NOTIFY_LOG=$logs/notifications.jsonl
: >"$E2E_NOTIFY_LOG"
/usr/bin/python3 "$here/env/notifier.py" "$E2E_NOTIFY_LOG" >"$logs/notifier.log" 2>&1 &
pids+=($!)
wait_for 10 "the notification service" grep -q ready "$logs/notifier.log"

(echo -n e2e-password | gnome-keyring-daemon --foreground --unlock --components=secrets) \
  >"$logs/keyring.log" 2>&1 &
pids+=($!)
# Asking the bus whether the name has an owner activates nothing.
wait_for 10 "the keyring" bash -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus \
  /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets |
  grep -q "boolean true"'
/usr/bin/python3 "$here/env/keyring.py" list >/dev/null

trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
  --transparent false --tint 0x333333 >"$logs/trayer.log" 2>&1 &
pids+=($!)
wait_for 10 "trayer" bash -c 'xwininfo -root -tree | grep -q "\"panel\""'

export E2E_LOGS=$logs
files=()
for f in "$here"/scenarios/*.test.mjs; do
  [ -n "${E2E_FILTER:-}" ] && [[ $(basename "$f") != *"$E2E_FILTER"* ]] && continue
  files+=("$f")
done
if [ ${#files[@]} -eq 0 ]; then
  log "no scenario file matches E2E_FILTER=${E2E_FILTER:-}"
  exit 1
fi
trap 'exit 143' TERM INT HUP
set +e
node --test --test-concurrency=1 "${files[@]}" &
pids+=($!)
wait $!
rc=$?
set -e
exit $rc
