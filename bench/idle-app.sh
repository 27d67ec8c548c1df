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

# Wake-ups: voluntary context switches of all threads, those that already
# ended included, from each process's rusage (GNU time). A second copy of each
# program stopped after the start-up period gives what start-up costs; the
# idle run's figure is the long copy's count minus that.
settle=15
rss() { awk '/^VmRSS/ {print $2}' /proc/"$1"/status; }
rss_split() { awk '/^Rss(Anon|File|Shmem):/ {printf "%s %s kB  ", $1, $2}' /proc/"$1"/status; }
child_of() { pgrep -P "$1" | head -1; }
start() {  # start NAME PROGRAM: runs PROGRAM under GNU time in its own home
  mkdir -p "$work/$1/home" "$work/$1/run" && chmod 700 "$work/$1/run"
  HOME="$work/$1/home" XDG_RUNTIME_DIR="$work/$1/run" XDG_DATA_HOME="$work/$1/home/.local/share" \
    XDG_CONFIG_HOME="$work/$1/home/.config" /usr/bin/time -f "%w" -o "$work/$1.waits" "$2" >"$work/$1.log" 2>&1 &
  pids+=($!)
  eval "${1}_time=$!"
}
stop() {  # stop NAME: SIGTERM and the count of voluntary switches
  local timer="${1}_time"
  kill -TERM "$(child_of "${!timer}")"
  wait "${!timer}" || true
  tail -1 "$work/$1.waits"
}

start base_short "$build/bench/voltaro-qt-idle-baseline"
start app_short "$build/app/VoltaroMac"
start base "$build/bench/voltaro-qt-idle-baseline"
start app "$build/app/VoltaroMac"
sleep "$settle"
base_start=$(stop base_short)
app_start=$(stop app_short)
sleep "$seconds"
base_rss=$(rss "$(child_of "$base_time")")
app_rss=$(rss "$(child_of "$app_time")")
app_split=$(rss_split "$(child_of "$app_time")")
base_wakeups=$(( $(stop base) - base_start ))
app_wakeups=$(( $(stop app) - app_start ))

per_minute() { awk -v n="$1" -v s="$seconds" 'BEGIN { printf "%.1f", n * 60 / s }'; }
echo "idle for ${seconds} s          memory (VmRSS)   wake-ups/min"
echo "Qt event loop (baseline)   ${base_rss} kB        $(per_minute "$base_wakeups")"
echo "VoltaroMac                 ${app_rss} kB        $(per_minute "$app_wakeups")"
echo "VoltaroMac memory: ${app_split}"
awk -v a="$app_rss" -v b="$base_rss" 'BEGIN { printf "memory ratio %.2f (goal <= 1.5)\n", a / b }'
awk -v a="$app_wakeups" -v b="$base_wakeups" -v s="$seconds" \
  'BEGIN { printf "extra wake-ups %.1f/min (goal <= 2)\n", (a - b) * 60 / s }'
