# GNOME Shell 43, headless on a virtual monitor, with the AppIndicator
# extension. Clicks go through a virtual pointer and pictures through the
# shell's own Screenshot interface (both open with --unsafe-mode).
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/shells.sh"
start_system_bus
gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com']"
gsettings set org.gnome.shell disable-user-extensions false
gsettings set org.gnome.desktop.interface enable-animations false
# Left by a start that crashed: the shell would keep the extensions off.
rm -f "$XDG_RUNTIME_DIR/gnome-shell-disable-extensions"
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
dbus-update-activation-environment XDG_CURRENT_DESKTOP XDG_SESSION_TYPE
gnome-shell --headless --wayland --virtual-monitor 1920x1080 --unsafe-mode >"$HOME/gnome-shell.log" 2>&1 &
wait_for_name org.gnome.Shell 60
wait_for_watcher 30

js() { /usr/bin/python3 "$work/gnome-eval.py" "const Main = imports.ui.main; $1"; }
# The extension's button for our item.
item='Object.entries(Main.panel.statusArea).find(([k]) => k.startsWith("appindicator-"))?.[1]'
shot() { # x y width height file
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell/Screenshot \
    --method org.gnome.Shell.Screenshot.ScreenshotArea "$1" "$2" "$3" "$4" false "$5" >/dev/null
}
click() { # count [button]: presses 40 ms apart (of the primary button unless told), on the item's middle
  js "const Clutter = imports.gi.Clutter, GLib = imports.gi.GLib; const a = $item;
      const [x, y] = a.get_transformed_position();
      global.voltaroPointer ??= Clutter.get_default_backend().get_default_seat()
        .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
      let t = GLib.get_monotonic_time();
      global.voltaroPointer.notify_absolute_motion(t, x + 15, y + a.height / 2);
      for (let i = 0; i < $1; i++) {
        global.voltaroPointer.notify_button(t += 20000, ${2:-1}, Clutter.ButtonState.PRESSED);
        global.voltaroPointer.notify_button(t += 20000, ${2:-1}, Clutter.ButtonState.RELEASED);
      }
      [Math.round(x + 15), Math.round(y + a.height / 2)].join(',')"
}

# The shell starts in the overview when no session manager is there.
js 'Main.overview.hide()' >/dev/null
# What the item's clicks send, to report where Activate's x,y land.
dbus-monitor --session "interface='org.kde.StatusNotifierItem',type='method_call'" >>"$HOME/calls.log" 2>&1 &
# As a user starts it there: on XWayland (WAYLAND_DISPLAY and DISPLAY both set).
export WAYLAND_DISPLAY=wayland-0 DISPLAY XAUTHORITY
DISPLAY="$(js 'GLib.getenv("DISPLAY")')"
XAUTHORITY="$(js 'GLib.getenv("XAUTHORITY")')"
start_voltaro
[[ "$(js "$item ? 'shown' : 'missing'")" == shown ]] || { echo "the top bar has no button for the item" >&2; exit 1; }
echo "top bar: $(js "const a = $item; const g = a._icon.gicon?.get_icon?.() ?? a._icon.gicon;
  [(g instanceof imports.gi.GdkPixbuf.Pixbuf) ? 'pixmap ' + g.get_width() + 'x' + g.get_height()
     : 'icon ' + (g?.to_string?.() ?? 'none'),
   'drawn at ' + a._icon.icon_size + ' px', 'label \"' + (a._label?.text ?? '') + '\"',
   'accessible name \"' + a.accessible_name + '\"', a.menu.numMenuItems + ' menu entries'].join(', ')")"

pointer_away() {
  js 'global.voltaroPointer?.notify_absolute_motion(GLib.get_monotonic_time(), 400, 400)' >/dev/null
}
# The top bar's right end; under the item, the bar and what hangs from it.
# (The area is in logical pixels, the stage's divided by the scale; the
# picture has the stage's pixels.)
bar() {
  local s
  s="$(js 'imports.gi.St.ThemeContext.get_for_stage(global.stage).scale_factor')"
  shot $(($(js global.stage.width) / s - 400)) 0 400 32 "$picture-bar$1.png"
}
below() { pointer_away; sleep 1; shot $(($(js global.stage.width) - 500)) 0 500 640 "$picture-$1.png"; }

# GNOME 43's top bar is black whatever the colour scheme; the scheme changes
# only the application's panel.
gsettings set org.gnome.desktop.interface color-scheme default
sleep 1
bar ""
echo "one click at $(click 1)"
sleep 1
[[ "$(js "$item.menu.isOpen")" == true ]] || { echo "one click opened no menu" >&2; exit 1; }
below menu
js "$item.menu.close()" >/dev/null
sleep 1
echo "double click at $(click 2)"
for _ in $(seq 50); do
  grep -q "member=Activate" "$HOME/calls.log" && break
  sleep 0.1
done
sleep 2
echo "calls: $(grep -A2 "member=" "$HOME/calls.log" | grep -o 'member=[A-Za-z]*\|int32 [0-9-]*' | tr '\n' ' ')"
panel="$(js 'global.get_window_actors().map(w => w.meta_window).filter(w => w.get_wm_class() === "VoltaroMac")
  .map(w => { const r = w.get_frame_rect(); return `${r.x},${r.y} ${r.width}x${r.height}`; }).join(" ")')"
[[ -n "$panel" ]] || { echo "the double click opened no window" >&2; exit 1; }
echo "window after the double click: $panel; menu open: $(js "$item.menu.isOpen")"
below panel-light
gsettings set org.gnome.desktop.interface color-scheme prefer-dark
sleep 2
below panel-dark
# The other buttons, for the record: what they send and whether a menu opens.
: >"$HOME/calls.log"
click 1 3 >/dev/null
sleep 1
echo "right click: menu open: $(js "$item.menu.isOpen")"
js "$item.menu.close()" >/dev/null
click 1 2 >/dev/null
sleep 1
echo "middle click: $(grep -A2 "member=" "$HOME/calls.log" | grep -o 'member=[A-Za-z]*\|int32 [0-9-]*\|uint32 [0-9]*' | grep -v "member=Name" | tr '\n' ' ' || true)"
# The same bar on a HiDPI screen (everything drawn at twice the size; mutter
# offers scale 2 only where the screen stays large enough, hence 1920x1080).
pointer_away
/usr/bin/python3 "$work/gnome-scale.py" 2
sleep 3
echo "top bar at scale 2: $(js "const a = $item; const g = a._icon.gicon?.get_icon?.() ?? a._icon.gicon;
  (g instanceof imports.gi.GdkPixbuf.Pixbuf) ? 'pixmap ' + g.get_width() + 'x' + g.get_height() : String(g)") (stage $(js 'global.stage.width + "x" + global.stage.height'))"
bar -2x
