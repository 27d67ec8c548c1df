# The Xfce panel with its status tray on Xvfb under openbox (which sets the
# work area from the panel's struts); the picture is the right of the panel,
# taken with ImageMagick's import. The panel is checked on X11.
source "$(dirname "$0")/common.sh"
channel="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
mkdir -p "$channel"
cp "$(dirname "$0")/xfce4-panel.xml" "$channel/"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$HOME/xvfb.log" 2>&1 &
export DISPLAY="$display" XDG_CURRENT_DESKTOP=XFCE
# What the bus starts (the settings portal) draws on this display too.
dbus-update-activation-environment DISPLAY XDG_CURRENT_DESKTOP
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$HOME/openbox.log" 2>&1 &
# GTK draws at twice the size, as on a HiDPI screen.
GDK_SCALE=2 xfce4-panel >"$HOME/panel.log" 2>&1 &
wait_for_watcher 15
start_voltaro
import -window root -crop 960x60+320+0 +repage "$picture"
stop_voltaro
# The application's Qt is unscaled here, so the panel must be too: a host
# sends click positions in its own scaled units.
xfce4-panel --quit
for _ in $(seq 50); do pgrep -u "$(id -u)" -x xfce4-panel >/dev/null || break; sleep 0.1; done
xfce4-panel >>"$HOME/panel.log" 2>&1 &
wait_for_watcher 15
check_panel x11
