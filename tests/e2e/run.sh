#!/usr/bin/env bash
# End-to-end suite: drives the built application as a user would, on a private desktop session.
#
# It builds nothing of the application (make test has built build/release). It runs the scenarios
# on the private desktop of env/private_desktop.py, which starts, in this order, and tears down on
# every way out: a private mount namespace whose /etc/hosts maps the chat-completions host to
# 127.0.0.1 and whose CA bundle trusts a test CA made here (skipped, with the TLS scenarios, where
# unshare is not allowed) and, where allowed, a private network namespace (so the fake service's
# port cannot collide with another run), a private D-Bus session, Xvfb with openbox, a recording
# notification service, an unlocked gnome-keyring and trayer. The scenarios themselves
# (tests/e2e/scenarios) start the application, the fake service and the clipboard owners.
#
#   FENNICK_BIN   the binary under test (default build/release/src/app/fennick)
#   E2E_FILTER    optional: run only scenario files whose name contains this text
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

log() { echo "e2e: $*" >&2; }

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

export E2E_LOGS=$E2E_ROOT/logs E2E_NOTIFY_LOG=$E2E_ROOT/logs/notifications.jsonl
export LANG=C.UTF-8 LC_ALL=C.UTF-8
files=()
for f in "$here"/scenarios/*.test.mjs; do
  [ -n "${E2E_FILTER:-}" ] && [[ $(basename "$f") != *"$E2E_FILTER"* ]] && continue
  files+=("$f")
done
if [ ${#files[@]} -eq 0 ]; then
  log "no scenario file matches E2E_FILTER=${E2E_FILTER:-}"
  exit 1
fi

# The session's own home (the keyring lives there); each scenario gives the application a fresh one.
desktop=(/usr/bin/python3 "$here/env/private_desktop.py" --dir "$E2E_ROOT/session" --logs "$E2E_LOGS" --tray
  --notifications "$E2E_NOTIFY_LOG" --keyring e2e-password)
# Private to the session: the application resolves and trusts the fake service.
tls_mounts=(--bind "$tls/hosts:/etc/hosts" --bind "$tls/ca-bundle.crt:/etc/ssl/certs/ca-certificates.crt")
export E2E_TLS=0 E2E_NETNS=0
if [ "${E2E_NO_UNSHARE:-}" != 1 ] && unshare -m -n --propagation private true 2>/dev/null; then
  # A network namespace of its own too: the fake service's port 443 and the DevTools ports
  # cannot collide with another run on this machine.
  export E2E_TLS=1 E2E_NETNS=1
  desktop+=("${tls_mounts[@]}" --private-network)
elif [ "${E2E_NO_UNSHARE:-}" != 1 ] && unshare -m --propagation private true 2>/dev/null; then
  export E2E_TLS=1
  desktop+=("${tls_mounts[@]}")
else
  log "unshare -m is not allowed here: the scenarios that need the fake TLS service are skipped"
fi
# The whole session is one process group under this time limit; a signal to this script
# reaches all of it through timeout.
timeout -k 10 1500 "${desktop[@]}" -- node --test --test-concurrency=1 "${files[@]}" &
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
