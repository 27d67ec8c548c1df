#!/usr/bin/env bash
# Runs a test binary on a private session bus with a fresh gnome-keyring whose
# login keyring is unlocked with a throwaway password. When the keyring cannot
# start, the binary still runs and its tests skip with the reason.
#   with-private-keyring.sh [--empty] TEST_BINARY [ARGS...]
# --empty starts the keyring as bus activation does: no login collection at all.
set -u

keyring=login
if [[ "${1:-}" == --empty ]]; then
  keyring=empty
  shift
fi

if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  export VOLTARO_KEYRING_SKIP_REASON="dbus-run-session or gnome-keyring-daemon is not installed"
  exec "$@"
fi

if [[ "${VOLTARO_IN_PRIVATE_BUS:-}" != 1 ]]; then
  export VOLTARO_IN_PRIVATE_BUS=1
  # A bus with nothing activatable: the keyring is the one started below.
  bus=(dbus-run-session --config-file="$(cd "$(dirname "$0")/../../support" && pwd)/private-session-bus.conf" --)
  if [[ $keyring == empty ]]; then exec "${bus[@]}" "$0" --empty "$@"; fi
  exec "${bus[@]}" "$0" "$@"
fi

home="$(mktemp -d)"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

if [[ $keyring == empty ]]; then
  gnome-keyring-daemon --foreground --components=secrets </dev/null >"$home/keyring.log" 2>&1 &
else
  printf 'voltaro-test' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$home/keyring.log" 2>&1 &
fi
daemon=$!

if gdbus wait --session --timeout 10 org.freedesktop.secrets >/dev/null 2>&1 && kill -0 "$daemon" 2>/dev/null; then
  export VOLTARO_PRIVATE_KEYRING=$keyring
else
  export VOLTARO_KEYRING_SKIP_REASON="gnome-keyring-daemon did not start: $(tr '\n' ' ' <"$home/keyring.log")"
fi

"$@"
status=$?
kill "$daemon" 2>/dev/null
wait "$daemon" 2>/dev/null
rm -rf "$home"
exit "$status"
