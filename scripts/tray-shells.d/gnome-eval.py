# Runs JavaScript in GNOME Shell (org.gnome.Shell.Eval, open with --unsafe-mode)
# and prints what it returns; fails when the script throws.
#   python3 gnome-eval.py 'JS'
import json
import sys

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION)
ok, result = bus.call_sync("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                           GLib.Variant("(s)", (sys.argv[1],)), GLib.VariantType("(bs)"),
                           Gio.DBusCallFlags.NONE, 10000, None).unpack()
if not ok:
    sys.exit(f"gnome-shell: {result}")
value = json.loads(result) if result else ""
print(value if isinstance(value, str) else json.dumps(value))
