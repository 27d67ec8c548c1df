# Takes a picture of an area of KWin's screen through its screenshot interface
# (org.kde.KWin.ScreenShot2, open to any client with
# KWIN_WAYLAND_NO_PERMISSION_CHECKS) and writes it as a PNG with ImageMagick.
#   python3 kwin-shot.py X Y WIDTH HEIGHT FILE
import os
import subprocess
import sys
import threading

from gi.repository import Gio, GLib

x, y, width, height = (int(a) for a in sys.argv[1:5])
out = sys.argv[5]
read_end, write_end = os.pipe()
data = bytearray()


def drain():
    with os.fdopen(read_end, "rb") as pipe:
        while chunk := pipe.read(1 << 16):
            data.extend(chunk)


reader = threading.Thread(target=drain)
reader.start()
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
fds = Gio.UnixFDList.new()
fds.append(write_end)
os.close(write_end)
try:
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
        GLib.Variant("(iiuua{sv}h)",
                     (x, y, width, height, {"native-resolution": GLib.Variant("b", True)}, 0)),
        GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000, fds, None)
finally:
    # Our copy of the write end goes with the list, so that the reader sees the end.
    del fds
reader.join()
info = reply.unpack()[0]
# QImage's 32-bit formats lie in memory as B, G, R, A on this machine.
if info.get("format") not in (4, 5, 6):
    sys.exit(f"unexpected image format {info}")
w, h, stride = info["width"], info["height"], info["stride"]
rows = b"".join(bytes(data[r * stride:r * stride + 4 * w]) for r in range(h))
subprocess.run(["convert", "-size", f"{w}x{h}", "-depth", "8", "bgra:-",
                *(["-alpha", "off"] if info["format"] == 4 else []), out],
               input=rows, check=True)
