#!/usr/bin/env bash
# VoltaroMac idling beside a bare Qt event loop, each started in a home of its
# own in one temporary folder: resident memory (VmRSS) at the end and wake-ups (voluntary
# context switches of every thread) over the run, from /proc.
#   bench/idle-app.sh [build-dir] [seconds]
# Goal: VoltaroMac within 1.5x the baseline's memory and at most 2 wake-ups a
# minute above it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-60}"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home" "$work/run" "$work/sys/class/power_supply/BAT0"
chmod 700 "$work/run"
printf 'Battery\n' >"$work/sys/class/power_supply/BAT0/type"
printf '1\n' >"$work/sys/class/power_supply/BAT0/present"
printf 'Discharging\n' >"$work/sys/class/power_supply/BAT0/status"
printf '64\n' >"$work/sys/class/power_supply/BAT0/capacity"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/home/.local/share" \
  XDG_CONFIG_HOME="$work/home/.config" VOLTARO_SYSFS_ROOT="$work/sys" \
  VOLTARO_TOOLS_DIR="${VOLTARO_TOOLS_DIR:-$build/libexec/voltaro}"

# Wake-ups, two ways: (1) over the idle window, the voluntary context switches
# of the threads alive at its start and end, from /proc (threads that start and
# end inside the window, like each accessory read's, are missed); (2) over the
# whole run, start-up included, every thread's, from the process's rusage
# (GNU time).
settle=5
live_wakeups() {
  local total=0 n
  for status in /proc/"$1"/task/*/status; do
    n=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$status" 2>/dev/null || echo 0)
    total=$((total + ${n:-0}))
  done
  echo "$total"
}
rss() { awk '/^VmRSS/ {print $2}' /proc/"$1"/status; }
rss_split() { awk '/^Rss(Anon|File|Shmem):/ {printf "%s %s kB  ", $1, $2}' /proc/"$1"/status; }
child_of() { pgrep -P "$1" | head -1; }

/usr/bin/time -f "%w" -o "$work/base.waits" "$build/bench/voltaro-qt-idle-baseline" >/dev/null 2>&1 &
base_time=$!
pids+=($base_time)
/usr/bin/time -f "%w" -o "$work/app.waits" "$build/app/VoltaroMac" >"$work/app.log" 2>&1 &
app_time=$!
pids+=($app_time)
sleep "$settle"
base=$(child_of "$base_time")
app=$(child_of "$app_time")
base_start=$(live_wakeups "$base")
app_start=$(live_wakeups "$app")
sleep "$seconds"
base_wakeups=$(( $(live_wakeups "$base") - base_start ))
app_wakeups=$(( $(live_wakeups "$app") - app_start ))
base_rss=$(rss "$base")
app_rss=$(rss "$app")
app_split=$(rss_split "$app")
kill -TERM "$base" "$app"
wait "$base_time" "$app_time" || true
base_total=$(tail -1 "$work/base.waits")
app_total=$(tail -1 "$work/app.waits")

per_minute() { awk -v n="$1" -v s="$seconds" 'BEGIN { printf "%.1f", n * 60 / s }'; }
echo "idle for ${seconds} s          memory (VmRSS)   wake-ups/min (live threads)"
echo "Qt event loop (baseline)   ${base_rss} kB        $(per_minute "$base_wakeups")"
echo "VoltaroMac                 ${app_rss} kB        $(per_minute "$app_wakeups")"
echo "VoltaroMac memory: ${app_split}"
echo "whole run ($((settle + seconds)) s, start-up and ended threads included): baseline ${base_total}, VoltaroMac ${app_total} wake-ups"
awk -v a="$app_rss" -v b="$base_rss" 'BEGIN { printf "memory ratio %.2f (goal <= 1.5)\n", a / b }'
awk -v a="$app_wakeups" -v b="$base_wakeups" -v s="$seconds" \
  'BEGIN { printf "extra wake-ups %.1f/min (goal <= 2)\n", (a - b) * 60 / s }'
