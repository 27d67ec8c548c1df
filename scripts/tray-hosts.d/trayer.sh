# trayer, a plain XEmbed system tray, on Xvfb with a dark (or light) background
# and no StatusNotifierWatcher or portal: VoltaroMac shows its XEmbed icon and
# takes its colour from the tray's background around it. The picture is the
# tray, taken with ImageMagick's import.
source "$(dirname "$0")/common.sh"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 960x240x24 -nolisten tcp >"$HOME/xvfb.log" 2>&1 &
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
bg=0x222222
[[ "$variant" == light ]] && bg=0xf2f2f2
xsetroot -solid "#${bg#0x}" 2>/dev/null || true
trayer --edge top --align right --widthtype request --height 30 --transparent true --alpha 0 \
  --tint "$bg" --SetDockType false >"$HOME/trayer.log" 2>&1 &
sleep 1
start_voltaro_unregistered
# The right end of the screen, where trayer sits.
import -window root -crop 240x30+720+0 +repage "$picture"
