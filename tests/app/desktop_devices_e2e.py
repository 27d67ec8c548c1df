#!/usr/bin/python3
"""The desktop's phones end to end: the application as app_e2e.py runs it,
with the KDE Connect daemon stand-in (tests/linux/desktopdevices) on its
session bus holding a phone and a tablet. `voltaro-probe status --json` lists
both from the shared store; a level the daemon announces reaches it within a
second, and the low notification follows.
    desktop_devices_e2e.py VOLTARO_MAC VOLTARO_PHONE VOLTARO_PROBE
"""
import json
import os
import subprocess
import sys
import time

import dbus

from app_e2e import Session, probe_program, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
FAKE = os.path.join(HERE, "..", "linux", "desktopdevices", "fake_kdeconnectd.py")


def start_kdeconnect(session):
    session.spawn(["/usr/bin/python3", FAKE, "a1,Pixel 7,smartphone,64,0", "b2,Galaxy Tab,tablet,80,1"])
    wait_for("the KDE Connect stand-in", lambda: session.bus.name_has_owner("org.kde.kdeconnect"), 30)
    session.kdeconnect = dbus.Interface(session.bus.get_object("org.kde.kdeconnect", "/control"),
                                        "org.voltaro.test.KdeConnectControl")


def desktop_rows(s):
    result = subprocess.run([probe_program, "status", "--json"], env=s.env, capture_output=True, text=True,
                            timeout=30)
    assert result.returncode == 0, result.stderr
    return [(d["name"], d["kind"], d["level"], d["isFresh"]) for d in json.loads(result.stdout)["desktopDevices"]]


def main():
    s = Session(before_app=start_kdeconnect)
    try:
        wait_for("both in the status", lambda: desktop_rows(s) == [("Galaxy Tab", "tablet", 80, True),
                                                                   ("Pixel 7", "phone", 64, True)], 30)
        start = time.monotonic()
        s.kdeconnect.Refresh("a1", False, 20)
        wait_for("the new level", lambda: ("Pixel 7", "phone", 20, True) in desktop_rows(s))
        elapsed = time.monotonic() - start
        assert elapsed < 1.0, "the level took %.2f s" % elapsed
        wait_for("the low notification", lambda: s.notified("Pixel 7: low battery"))
        s.kdeconnect.SetReachable("b2", False)
        wait_for("the tablet greyed", lambda: ("Galaxy Tab", "tablet", 80, False) in desktop_rows(s))
        print("Desktop devices end to end: ok (a level in %.0f ms)" % (elapsed * 1000))
    except Exception:
        print("--- application log\n" + s.log(), file=sys.stderr)
        raise
    finally:
        s.close()


if __name__ == "__main__":
    main()
