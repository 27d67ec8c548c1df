# The Xfce panel with its status tray on Xvfb; the picture is the panel,
# taken with ImageMagick's import.
source "$(dirname "$0")/common.sh"
channel="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
mkdir -p "$channel"
cp "$(dirname "$0")/xfce4-panel.xml" "$channel/"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 480x120x24 -nolisten tcp >"$HOME/xvfb.log" 2>&1 &
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# No window manager runs here, which the panel checks for by default.
xfce4-panel --disable-wm-check >"$HOME/panel.log" 2>&1 &
wait_for_watcher 15
start_voltaro
import -window root -crop 480x30+0+0 +repage "$picture"
