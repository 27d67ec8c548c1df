# The Xfce panel with its status tray on Xvfb under openbox (which sets the
# work area from the panel's struts); the picture is the right of the panel,
# taken with ImageMagick's import. Variant dark: a dark panel and scheme;
# light: the default. On the light one the panel is then checked on X11.
source "$(dirname "$0")/common.sh"
channel="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
mkdir -p "$channel"
cp "$(dirname "$0")/xfce4-panel.xml" "$channel/"
if [[ "$variant" == dark ]]; then
  # A dark panel (a solid colour) and the dark scheme through the portal.
  sed -i 's|<property name="size" type="uint" value="30"/>|&\n      <property name="background-style" type="uint" value="1"/>\n      <property name="background-rgba" type="array"><value type="double" value="0.13"/><value type="double" value="0.13"/><value type="double" value="0.13"/><value type="double" value="1"/></property>|' \
    "$channel/xfce4-panel.xml"
  export GSETTINGS_BACKEND=keyfile
  gsettings set org.gnome.desktop.interface color-scheme prefer-dark
fi
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$HOME/xvfb.log" 2>&1 &
export DISPLAY="$display" XDG_CURRENT_DESKTOP=XFCE
# What the bus starts (the settings portal) draws on this display too.
dbus-update-activation-environment DISPLAY XDG_CURRENT_DESKTOP ${GSETTINGS_BACKEND:+GSETTINGS_BACKEND}
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$HOME/openbox.log" 2>&1 &
# GTK draws at twice the size, as on a HiDPI screen.
GDK_SCALE=2 xfce4-panel >"$HOME/panel.log" 2>&1 &
wait_for_watcher 15
start_voltaro
import -window root -crop 960x60+320+0 +repage "$picture"
[[ "$variant" == light ]] || exit 0
stop_voltaro
# The application's Qt is unscaled here, so the panel must be too: a host
# sends click positions in its own scaled units.
xfce4-panel --quit
for _ in $(seq 50); do pgrep -u "$(id -u)" -x xfce4-panel >/dev/null || break; sleep 0.1; done
xfce4-panel >>"$HOME/panel.log" 2>&1 &
wait_for_watcher 15
check_panel x11
