# KDE Plasma 5.27 on a virtual kwin_wayland: kded5 holds the
# StatusNotifierWatcher, plasmashell's system tray is the host. The picture
# is the panel's right end, taken with KWin's own screenshot call (its
# permission check is off for this compositor only).
source "$(dirname "$0")/common.sh"
# The installed kwin_wayland carries a file capability that exec refuses in
# a sandbox without it; a plain copy runs.
cp "$(command -v kwin_wayland)" "$HOME/kwin_wayland"
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 XDG_SESSION_TYPE=wayland
export QT_QPA_PLATFORM=wayland
dbus-update-activation-environment XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$HOME/kwin_wayland" --virtual --width 1280 --height 800 --socket wayland-plasma --no-lockscreen \
  >"$HOME/kwin.log" 2>&1 &
for _ in $(seq 100); do [[ -S "$XDG_RUNTIME_DIR/wayland-plasma" ]] && break; sleep 0.1; done
export WAYLAND_DISPLAY=wayland-plasma
dbus-update-activation-environment WAYLAND_DISPLAY QT_QPA_PLATFORM
kactivitymanagerd >"$HOME/kactivitymanagerd.log" 2>&1 &
kded5 >"$HOME/kded5.log" 2>&1 &
wait_for_watcher 30
if [[ "$variant" == light ]]; then
  plasma-apply-colorscheme BreezeLight >/dev/null 2>&1 || true
else
  plasma-apply-colorscheme BreezeDark >/dev/null 2>&1 || true
fi
plasmashell --no-respawn >"$HOME/plasmashell.log" 2>&1 &
sleep 15
start_voltaro
sleep 3
gdbus call --session --dest org.kde.KWin --object-path /Screenshot \
  --method org.kde.kwin.Screenshot.screenshotFullscreen >"$HOME/shot.txt" 2>&1 || true
shot="$(grep -o "'/[^']*'" "$HOME/shot.txt" | tr -d "'" || true)"
if [[ -n "$shot" && -f "$shot" ]]; then
  convert "$shot" -gravity southeast -crop 480x48+0+0 +repage "$picture"
else
  echo "plasma: no screenshot: $(cat "$HOME/shot.txt")" >&2
  return 1 2>/dev/null || exit 1
fi
