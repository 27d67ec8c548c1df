# Sets the scale of GNOME Shell's only monitor, for this session only
# (org.gnome.Mutter.DisplayConfig).   python3 gnome-scale.py SCALE
import sys

from gi.repository import Gio, GLib

config = Gio.DBusProxy.new_for_bus_sync(Gio.BusType.SESSION, Gio.DBusProxyFlags.NONE, None,
                                        "org.gnome.Mutter.DisplayConfig",
                                        "/org/gnome/Mutter/DisplayConfig",
                                        "org.gnome.Mutter.DisplayConfig", None)
serial, monitors, _, _ = config.call_sync("GetCurrentState", None, Gio.DBusCallFlags.NONE,
                                          10000, None).unpack()
(connector, _, _, _), modes, _ = monitors[0]
mode = next(m for m in modes if m[6].get("is-current"))
scale = float(sys.argv[1])
if scale not in mode[5]:
    sys.exit(f"scale {scale} not offered for {mode[0]} (offered: {mode[5]})")
config.call_sync("ApplyMonitorsConfig",
                 GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})",
                              (serial, 1, [(0, 0, scale, 0, True, [(connector, mode[0], {})])], {})),
                 Gio.DBusCallFlags.NONE, 10000, None)
