# KDE Plasma 5.27: plasmashell on kwin_wayland's virtual backend (OpenGL on
# llvmpipe). Clicks go through KWin's fake input, pictures through its
# screenshot interface; both are open to any client with the variables below.
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/shells.sh"
start_system_bus
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 XDG_SESSION_TYPE=wayland
export KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1
# The clicker, a small client of KWin's fake input protocol.
protocol=/usr/share/plasma-wayland-protocols/fake-input.xml
wayland-scanner client-header "$protocol" "$HOME/fake-input-client-protocol.h"
wayland-scanner private-code "$protocol" "$HOME/fake-input-protocol.c"
cc -O1 -I"$HOME" -o "$HOME/kwin-click" "$work/kwin-click.c" "$HOME/fake-input-protocol.c" -lwayland-client
# The installed kwin_wayland carries a file capability (cap_sys_resource),
# which exec refuses where the process may not gain it; a copy has none.
cp /usr/bin/kwin_wayland "$HOME/kwin_wayland"
"$HOME/kwin_wayland" --virtual --width 1280 --height 800 --socket wayland-plasma --xwayland \
  >"$HOME/kwin.log" 2>&1 &
kwin=$!
for _ in $(seq 100); do [[ -S "$XDG_RUNTIME_DIR/wayland-plasma" ]] && break; sleep 0.1; done
export WAYLAND_DISPLAY=wayland-plasma
# What the bus starts (kded5 with the StatusNotifierWatcher, kactivitymanagerd,
# the KDE portal) runs on the same compositor.
dbus-update-activation-environment XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION \
  XDG_SESSION_TYPE WAYLAND_DISPLAY QT_QPA_PLATFORM=wayland
QT_QPA_PLATFORM=wayland plasmashell >"$HOME/plasmashell.log" 2>&1 &
wait_for_name org.kde.plasmashell 60
wait_for_watcher 30
wait_for_name org.kde.StatusNotifierHost-$! 30
# As a user starts it there: on XWayland (WAYLAND_DISPLAY and DISPLAY both set).
xwayland="$(pgrep -P $kwin -x Xwayland)"
export DISPLAY="$(tr '\0' '\n' </proc/$xwayland/cmdline | grep -m1 '^:')"
dbus-monitor --session "interface='org.kde.StatusNotifierItem',type='method_call'" >>"$HOME/calls.log" 2>&1 &
start_voltaro
item="$(registered_items | head -n 1 | sed 's/^string "//; s/".*//; s#/.*##')"

shot() { /usr/bin/python3 "$work/kwin-shot.py" "$@"; }
click() { "$HOME/kwin-click" "$@"; }
# The item on the bottom panel (44 px high): its middle, found on the screen.
find_item() {
  shot 0 0 1280 800 "$HOME/screen.png"
  /usr/bin/python3 "$work/tray-find.py" "$HOME/screen.png" 756 800 "$item"
}
# The calls to the item since the last look, with their numbers.
calls() {
  grep -o 'member=[A-Za-z]*\|int32 [0-9-]*' "$HOME/calls.log" | grep -v "member=Name" | tr '\n' ' ' || true
  : >"$HOME/calls.log"
}
# VoltaroMac's X11 windows on the screen, with their place.
shown_windows() {
  xwininfo -root -tree | grep -o '^ *0x[0-9a-f]* "Voltaro": ("VoltaroMac"' | grep -o '0x[0-9a-f]*' |
    while read -r id; do
      xwininfo -id "$id" | grep -q IsViewable &&
        xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
          /Width:/ {w=$NF} /Height:/ {h=$NF} END {printf "%sx%s at %s,%s ", w, h, x, y}'
    done
}
# The panel's right end; above the item, the panel and what opens over it.
bar() { shot 880 756 400 44 "$picture-panel-$1.png"; }
above() { shot 780 160 500 640 "$picture-$1.png"; }
# The panel's right end and the 240 (or $2) pixels above it.
over() { shot 880 $((800 - ${2:-240})) 400 "${2:-240}" "$picture-$1.png"; }

for scheme in light dark; do
  if [[ $scheme == dark ]]; then
    plasma-apply-colorscheme BreezeDark >/dev/null
  else
    plasma-apply-colorscheme BreezeLight >/dev/null
  fi
  sleep 3
  read -r x y score opaque < <(find_item)
  echo "$scheme: the item is at $x,$y (its 22-px pixmap drawn 1:1 there: $score of $opaque opaque pixels match)"
  bar "$scheme"
  calls >/dev/null
  click "$x" "$y" 1
  sleep 2
  echo "one click: $(calls)"
  shown="$(shown_windows)"
  [[ -n "$shown" ]] || { echo "one click opened no window" >&2; exit 1; }
  echo "windows shown: $shown"
  above "open-$scheme"
  # A click elsewhere closes the panel.
  click 400 300 1
  sleep 1
  echo "after a click elsewhere: $(shown_windows)"
  click "$x" "$y" 1 273
  sleep 2
  echo "right click: $(calls)"
  over "menu-$scheme"
  click 400 300 1
  sleep 1
  if [[ $scheme == light ]]; then
    # The pointer resting on the item: Plasma's tooltip.
    click "$x" "$y"
    sleep 3
    over tooltip-light 140
    click 400 300
  fi
done
click "$x" "$y" 1 274
sleep 1
echo "middle click: $(calls)"
