# The Xfce panel with its status tray on Xvfb; the picture is the panel,
# taken with ImageMagick's import.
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
Xvfb "$display" -screen 0 960x720x24 -nolisten tcp >"$HOME/xvfb.log" 2>&1 &
export DISPLAY="$display" XDG_CURRENT_DESKTOP=XFCE
# What the bus starts (the settings portal) draws on this display too.
dbus-update-activation-environment DISPLAY XDG_CURRENT_DESKTOP ${GSETTINGS_BACKEND:+GSETTINGS_BACKEND}
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# No window manager runs here, which the panel checks for by default. GTK draws
# at twice the size, as on a HiDPI screen.
GDK_SCALE=2 xfce4-panel --disable-wm-check >"$HOME/panel.log" 2>&1 &
wait_for_watcher 15
start_voltaro
import -window root -crop 960x60+0+0 +repage "$picture"
if [[ "$variant" == dark ]]; then
  # A click on the item (where the panel puts it) opens the panel.
  xdotool mousemove 812 28 click 1
  sleep 2
  import -window root +repage "${picture%.png}-open.png"
fi
