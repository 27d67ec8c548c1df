# Sourced by the host scripts of scripts/tray-hosts: the application and the
# wait for its item. $1 is the work folder, $2 the picture to write, $3 the
# variant (dark, light, bare).
set -euo pipefail
work="$1"
picture="$2"
variant="${3:-dark}"
mkdir -p "$XDG_CONFIG_HOME"
cd "$HOME"
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null || true' EXIT

# The items the host's StatusNotifierWatcher lists (empty until one registers).
registered_items() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2>/dev/null | grep -o 'string "[^"]*"' || true
}

# Waits up to $1 seconds for a StatusNotifierWatcher to appear on the bus.
wait_for_watcher() {
  for _ in $(seq $(($1 * 10))); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
      grep -q "boolean true" && return 0
    sleep 0.1
  done
  echo "no StatusNotifierWatcher appeared" >&2
  return 1
}

# Starts VoltaroMac for a tray without a watcher and lets it draw.
start_voltaro_unregistered() {
  "$work/VoltaroMac" >"$HOME/voltaro.log" 2>&1 &
  sleep 4
}

# Starts VoltaroMac and waits up to 20 s until its item is registered, then
# lets the host draw it.
start_voltaro() {
  "$work/VoltaroMac" >>"$HOME/voltaro.log" 2>&1 &
  echo $! >"$HOME/voltaro.pid"
  for _ in $(seq 200); do
    if [[ -n "$(registered_items)" ]]; then
      echo "registered: $(registered_items | tr '\n' ' ')"
      sleep 2
      return 0
    fi
    sleep 0.1
  done
  echo "VoltaroMac's item did not register" >&2
  return 1
}

# Stops the VoltaroMac started last and waits until the host has let go of its item.
stop_voltaro() {
  local pid
  pid="$(cat "$HOME/voltaro.pid")"
  kill "$pid"
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "VoltaroMac did not end on SIGTERM within 10 s; killing it" >&2
    kill -9 "$pid"
  fi
  for _ in $(seq 100); do
    [[ -z "$(registered_items)" ]] && return 0
    sleep 0.1
  done
  echo "the host kept VoltaroMac's item" >&2
  return 1
}

# Runs the panel checks with VoltaroMac charging, in a home of its own for
# `mode` (x11, xwayland or wayland), and stops it again.
check_panel() {
  local mode="$1"
  (
    export XDG_DATA_HOME="$HOME/data-$mode" XDG_CONFIG_HOME="$HOME/config-$mode" VOLTARO_SYSFS_ROOT="$work/sysfs-charging"
    if [[ "$mode" == wayland ]]; then export QT_QPA_PLATFORM=wayland; fi
    echo "== panel ($mode)"
    start_voltaro
    /usr/bin/python3 "$work/panel_checks.py" "$mode" "$work" "${picture%.png}-panel-$mode.png"
    stop_voltaro
  )
}
