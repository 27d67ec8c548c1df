# Finds the item on a picture of the screen: the spot of the strip y0..y1 that
# best matches the item's own 22-px pixmap (its opaque pixels stand out from
# the panel, its clear ones do not; half-clear ones may go either way),
# whatever the colours. Prints its middle "x y", then how many of the
# pixmap's opaque pixels stand out there and how many it has.
#   python3 tray-find.py SCREEN.png Y0 Y1 BUS-NAME
import subprocess
import sys

from gi.repository import Gio, GLib

screen, y0, y1, name = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
pixmaps = bus.call_sync(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                        GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "IconPixmap")),
                        None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
size, _, argb = next(p for p in pixmaps if p[0] == 22)
# ARGB, network order: +1 where the pixel must stand out, -1 where it must not.
weight = [1 if a > 200 else -1 if a < 30 else 0 for a in argb[0::4]]
opaque = weight.count(1)

width = int(subprocess.run(["identify", "-format", "%w", screen], capture_output=True,
                           check=True, text=True).stdout)
height = y1 - y0
gray = subprocess.run(["convert", screen, "-crop", f"{width}x{height}+0+{y0}", "+repage",
                       "-colorspace", "gray", "-depth", "8", "gray:-"],
                      capture_output=True, check=True).stdout
background = sorted(gray)[len(gray) // 2]
stands_out = [abs(v - background) > 40 for v in gray]
best = None
for oy in range(height - size + 1):
    for ox in range(width - size + 1):
        score = 0
        for y in range(size):
            row = (oy + y) * width + ox
            for x in range(size):
                if stands_out[row + x]:
                    score += weight[y * size + x]
        if best is None or score > best[0]:
            best = (score, ox, oy)
if best is None or best[0] < opaque // 2:
    sys.exit(f"the item is not on {screen} (best match {best})")
print(best[1] + size // 2, y0 + best[2] + size // 2, best[0], opaque)
