#!/bin/bash
# Runs a test binary against a private gnome-keyring in a D-Bus session of its own, unlocked with a
# throw-away password, so the user's real keyrings are never touched.
set -euo pipefail
home=$(mktemp -d)
# The bus may have started a keyring daemon of its own, which can outlive the bus and hold the
# test runner's output open: every keyring daemon of this home goes with the test.
stop_keyrings() {
  local pid
  for pid in $(pgrep -f gnome-keyring-daemon || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "HOME=$home"; then kill "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$home"
}
trap stop_keyrings EXIT
export HOME="$home"
export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL
dbus-run-session -- bash -c 'echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' bash "$@"
