# Waybar's tray on a headless sway at scale 2; the picture is the right of the
# bar, taken with grim. Variant dark: a dark bar, the dark scheme through the
# portal; light: a light bar and scheme; bare: the dark bar with no portal.
# On the dark one the panel is then checked natively and through XWayland.
source "$(dirname "$0")/common.sh"
export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1
cat >"$HOME/sway.conf" <<'CONF'
output HEADLESS-1 resolution 2560x1600 scale 2 background #3b6ea5 solid_color
xwayland force
exec echo "$DISPLAY" >"$HOME/x-display"
CONF
cat >"$HOME/waybar.json" <<'CONF'
{"layer": "top", "position": "top", "height": 30,
 "modules-left": ["sway/workspaces"], "modules-center": ["clock"], "modules-right": ["tray"],
 "clock": {"format": "{:%H:%M}"}, "tray": {"icon-size": 22, "spacing": 8}}
CONF
bar="#222222" ink="#eeeeee"
[[ "$variant" == light ]] && bar="#f2f2f2" ink="#202020"
cat >"$HOME/waybar.css" <<CONF
* { font-family: "DejaVu Sans"; font-size: 13px; }
window#waybar { background: $bar; color: $ink; }
#workspaces button { color: $ink; padding: 0 6px; }
#tray { padding: 0 8px; }
CONF
sway -c "$HOME/sway.conf" >"$HOME/sway.log" 2>&1 &
for _ in $(seq 100); do
  socket="$(ls "$XDG_RUNTIME_DIR" 2>/dev/null | grep -m1 '^wayland-[0-9]*$' || true)"
  ipc="$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null || true)"
  [[ -n "$socket" && -n "$ipc" && -s "$HOME/x-display" ]] && break
  sleep 0.1
done
export WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc"
# The colour scheme told through the settings portal (the GTK one, over a
# keyfile), as on such a desktop; "bare" has no portal to ask.
export XDG_CURRENT_DESKTOP=sway GSETTINGS_BACKEND=keyfile
dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP GSETTINGS_BACKEND
case "$variant" in
  dark) gsettings set org.gnome.desktop.interface color-scheme prefer-dark ;;
  light) gsettings set org.gnome.desktop.interface color-scheme prefer-light ;;
esac
waybar -c "$HOME/waybar.json" -s "$HOME/waybar.css" >"$HOME/waybar.log" 2>&1 &
wait_for_watcher 15
# Natively on Wayland first, for the picture of the bar at scale 2.
(export QT_QPA_PLATFORM=wayland; start_voltaro)
grim -s 2 -g "800,0 480x30" "$picture"
[[ "$variant" == dark ]] || exit 0
stop_voltaro
for mode in ${VOLTARO_PANEL_MODES:-wayland xwayland}; do  # VOLTARO_PANEL_MODES picks some
  # With an X display too the application chooses XWayland.
  if [[ "$mode" == xwayland ]]; then export DISPLAY="$(cat "$HOME/x-display")"; fi
  check_panel "$mode"
done
