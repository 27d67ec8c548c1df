#!/usr/bin/env bash
# VoltaroMac idling in the real case beside two baselines, a bare Qt event loop
# and a minimal Qt Widgets tray program, all in one run and one temporary home:
# an X server of its own (Xvfb) and a StatusNotifierWatcher on a private
# session bus, so both tray items register; python3-dbusmock's BlueZ and UPower
# on a private system bus; its notification daemon on the session bus; and
# voltaro-phone sending one report a minute ("quiet": none). Two windows: the
# panel never opened, then after one open and close of it. Prints resident and
# private memory (USS), threads, wake-ups a minute and CPU time an hour.
#   bench/idle-app.sh [build-dir] [seconds] [quiet]
# Goals against the tray program, printed per window as met or not: resident
# memory at most 1.5 times its own, Private_Dirty at most 2 MB above its own,
# at most 1 wake-up a minute above it. A 300-s window holds one heartbeat.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seconds="${2:-300}"
exec /usr/bin/python3 "$root/bench/idle_app.py" "$build" "$seconds" ${3:+"$3"}
