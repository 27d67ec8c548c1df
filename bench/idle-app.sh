#!/usr/bin/env bash
# VoltaroMac idling in the real case beside two baselines, a bare Qt event loop
# and a minimal Qt Widgets tray program, all in one run and one temporary home:
# python3-dbusmock's BlueZ and UPower on a private system bus (the accessory
# tools read them every minute), its notification daemon on a private session
# bus, and voltaro-phone sending one report a minute. Prints resident and
# private memory (USS), threads, wake-ups a minute and CPU time an hour.
#   bench/idle-app.sh [build-dir] [seconds]
# Goals: at most 2 wake-ups a minute above the tray baseline, under 1 s of CPU
# an hour, private memory within 3 MB of the baseline's.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seconds="${2:-300}"
exec /usr/bin/python3 "$root/bench/idle_app.py" "$build" "$seconds"
