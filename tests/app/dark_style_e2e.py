#!/usr/bin/python3
"""The panel under the desktop's colour scheme, end to end: the application
as app_e2e.py runs it (Xvfb without a Qt theme plugin, a private session
bus), with a mocked settings portal that prefers dark; the open panel is
grabbed, then the portal switches to light and the same panel is grabbed
again.
    dark_style_e2e.py VOLTARO_MAC VOLTARO_PHONE VOLTARO_PROBE
"""
import subprocess
import sys

import dbus

from app_e2e import Session, wait_for

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"


def start_portal(session):
    # Qt's own palette (light), whatever theme plugin the caller's session names.
    session.env.pop("QT_QPA_PLATFORMTHEME", None)
    session.spawn(["/usr/bin/python3", "-m", "dbusmock", "--session", PORTAL, PORTAL_PATH, SETTINGS],
                  stdout=subprocess.DEVNULL)
    wait_for("the settings portal", lambda: session.bus.name_has_owner(PORTAL), 30)
    session.portal = dbus.Interface(session.bus.get_object(PORTAL, PORTAL_PATH), "org.freedesktop.DBus.Mock")
    session.portal.AddMethod(SETTINGS, "ReadOne", "ss", "v",
                             "ret = dbus.UInt32(1) if args[0] == 'org.freedesktop.appearance' "
                             "else dbus.String('Adwaita')")


def mean_luminance(grab):
    """Relative luminance of the grab's pixels, 0 (black) to 1 (white)."""
    total = 0.0
    for row in grab.rows:
        for i in range(0, len(row), 3):
            total += 0.2126 * row[i] + 0.7152 * row[i + 1] + 0.0722 * row[i + 2]
    return total / 255 / (grab.width * grab.height)


def main():
    s = Session(before_app=start_portal)
    try:
        wait_for("the tray item", lambda: s.tray_items() and s.label())
        s.item().Activate(dbus.Int32(1000), dbus.Int32(2), dbus_interface="org.kde.StatusNotifierItem")
        window, dark = s.settled_grab("panel under a dark scheme")
        assert mean_luminance(dark) < 0.35, mean_luminance(dark)

        # The desktop switches to light while the panel is open: the same
        # window is redrawn light.
        s.portal.EmitSignal(SETTINGS, "SettingChanged", "ssv",
                            ["org.freedesktop.appearance", "color-scheme", dbus.UInt32(2, variant_level=1)])
        wait_for("the panel to turn light", lambda: mean_luminance(s.settled_grab("panel turning light")[1]) > 0.7)
        assert s.panel_windows() == [window], (s.panel_windows(), window)
        print("dark style end to end: ok (%.2f, then light)" % mean_luminance(dark))
    except Exception:
        print("--- application log\n" + s.log(), file=sys.stderr)
        raise
    finally:
        s.close()


if __name__ == "__main__":
    main()
