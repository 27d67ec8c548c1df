# Waybar's tray on a headless sway at scale 2; the picture is the right of the
# bar, taken with grim. The panel is checked natively and through XWayland.
source "$(dirname "$0")/common.sh"
export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1
cat >"$HOME/sway.conf" <<'CONF'
output HEADLESS-1 resolution 2560x1600 scale 2 background #3b6ea5 solid_color
xwayland force
exec echo "$DISPLAY" >"$HOME/x-display"
CONF
sway -c "$HOME/sway.conf" >"$HOME/sway.log" 2>&1 &
for _ in $(seq 100); do
  socket="$(ls "$XDG_RUNTIME_DIR" 2>/dev/null | grep -m1 '^wayland-[0-9]*$' || true)"
  ipc="$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null || true)"
  [[ -n "$socket" && -n "$ipc" && -s "$HOME/x-display" ]] && break
  sleep 0.1
done
export WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc"
# A dark bar, and the dark colour scheme told through the settings portal (the
# GTK one, over a keyfile), so that the glyph is drawn white as on such a desktop.
export XDG_CURRENT_DESKTOP=sway GSETTINGS_BACKEND=keyfile
dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP GSETTINGS_BACKEND
gsettings set org.gnome.desktop.interface color-scheme prefer-dark
cat >"$HOME/waybar.json" <<'CONF'
{"layer": "top", "position": "top", "height": 30,
 "modules-left": ["sway/workspaces"], "modules-center": ["clock"], "modules-right": ["tray"],
 "clock": {"format": "{:%H:%M}"}, "tray": {"icon-size": 22, "spacing": 8}}
CONF
cat >"$HOME/waybar.css" <<'CONF'
* { font-family: "DejaVu Sans"; font-size: 13px; }
window#waybar { background: #222222; color: #eeeeee; }
#workspaces button { color: #eeeeee; padding: 0 6px; }
#tray { padding: 0 8px; }
CONF
waybar -c "$HOME/waybar.json" -s "$HOME/waybar.css" >"$HOME/waybar.log" 2>&1 &
wait_for_watcher 15
# Natively on Wayland first, for the picture of the bar at scale 2.
(export QT_QPA_PLATFORM=wayland; start_voltaro)
grim -s 2 -g "800,0 480x30" "$picture"
stop_voltaro
for mode in ${VOLTARO_PANEL_MODES:-wayland xwayland}; do  # VOLTARO_PANEL_MODES picks some
  # With an X display too the application chooses XWayland.
  if [[ "$mode" == xwayland ]]; then export DISPLAY="$(cat "$HOME/x-display")"; fi
  check_panel "$mode"
done
