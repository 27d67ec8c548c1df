# GNOME Shell 43 headless with the AppIndicator extension, on a private system
# bus that carries a mock logind (the shell stops at start without one). The
# picture is the top bar's right end, taken with the shell's own screenshot
# call; the top bar is dark in both schemes.
source "$(dirname "$0")/common.sh"
cat >"$HOME/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$HOME/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
dbus-daemon --config-file="$HOME/system-bus.conf" --nofork >"$HOME/system-bus.log" 2>&1 &
for _ in $(seq 50); do [[ -S "$HOME/system_bus_socket" ]] && break; sleep 0.1; done
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$HOME/system_bus_socket"
/usr/bin/python3 -m dbusmock --system --template logind >"$HOME/logind.log" 2>&1 &
for _ in $(seq 50); do
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.login1 2>/dev/null | grep -q "boolean true" && break
  sleep 0.1
done

# Debian's id for the extension; a crashed start leaves extensions switched off.
gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com']"
gsettings set org.gnome.shell disable-user-extensions false
rm -f "$XDG_RUNTIME_DIR/gnome-shell-disable-extensions"
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
dbus-update-activation-environment XDG_CURRENT_DESKTOP DBUS_SYSTEM_BUS_ADDRESS
gnome-shell --headless --wayland --virtual-monitor 1280x800 --unsafe-mode >"$HOME/gnome-shell.log" 2>&1 &
wait_for_watcher 60
for _ in $(seq 100); do [[ -S "$XDG_RUNTIME_DIR/wayland-0" ]] && break; sleep 0.1; done
WAYLAND_DISPLAY=wayland-0 QT_QPA_PLATFORM=wayland start_voltaro
sleep 2
gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
  --method org.gnome.Shell.Screenshot.ScreenshotArea 800 0 480 32 false "$picture" >/dev/null
