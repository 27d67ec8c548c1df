#!/usr/bin/python3
"""Every way of stopping VoltaroMac ends the process within seconds: SIGTERM,
SIGINT and Quit in the tray item's menu, each with the panel open (a second
launch opened it), on the offscreen platform in a temporary home with a
private session bus and a fake StatusNotifierWatcher; and SIGTERM while the
session bus doesn't answer, where the stop's own wait would otherwise last
the bus's 25-second call timeout.
    stop_e2e.py VOLTARO_MAC
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus

app_program = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
# A normal stop takes well under a second; the hard limit is 5 s.
NORMAL_STOP_SECONDS = 4
FORCED_STOP_SECONDS = 9


def wait_for(what, check, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Session:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="voltaro-stop-")
        self.processes = []
        self.app_log = None
        home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "run")
        sysfs = os.path.join(self.work, "sys")
        for folder in (home, runtime, sysfs):
            os.makedirs(folder, mode=0o700)
        self.env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=home + "/.local/share",
                        XDG_CONFIG_HOME=home + "/.config", QT_QPA_PLATFORM="offscreen", VOLTARO_SYSFS_ROOT=sysfs)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SYSTEM_BUS_ADDRESS", "XDG_CURRENT_DESKTOP",
                     "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
            self.env.pop(name, None)
        self.socket = os.path.join(runtime, "voltaro-hub.socket")

        # A bus without service activation, so no keyring daemon starts.
        config = os.path.join(self.work, "bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">'
                    '<busconfig><type>session</type><listen>unix:dir=%s</listen>'
                    '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>' % self.work)
        self.bus_daemon = self.spawn(["dbus-daemon", "--config-file=" + config, "--nofork", "--nosyslog",
                                      "--print-address=1"], stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_daemon.stdout.readline().decode().strip()
        self.spawn(["/usr/bin/python3", os.path.join(here, "fake_watcher.py")])
        self.bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        wait_for("the tray's watcher", lambda: self.bus.name_has_owner("org.kde.StatusNotifierWatcher"), 30)

        self.app_log = open(os.path.join(self.work, "app.log"), "w+")
        self.app = self.spawn([app_program], stdout=self.app_log, stderr=subprocess.STDOUT)
        wait_for("the listening line", lambda: "Sharing over the loopback socket " + self.socket in self.log(), 30)
        wait_for("the tray item", self.tray_items)

    def spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, **kwargs)
        self.processes.append(process)
        return process

    def log(self):
        if not self.app_log:
            return ""
        self.app_log.flush()
        with open(self.app_log.name) as f:
            return f.read()

    def tray_items(self):
        watcher = self.bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
        return [str(i) for i in watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                                            dbus_interface=dbus.PROPERTIES_IFACE)]

    def open_panel_by_second_launch(self):
        second = subprocess.run([app_program], env=self.env, capture_output=True, text=True, timeout=30)
        assert second.returncode == 0, (second.returncode, second.stderr)

    def click_quit(self):
        service = self.tray_items()[0].split("/")[0]
        menu = self.bus.get_object(service, "/MenuBar")
        layout = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")[1]
        quit_id = next(child[0] for child in layout[2] if child[1].get("label") == "Quit Voltaro")
        menu.Event(quit_id, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                   dbus_interface="com.canonical.dbusmenu")

    def stop_time(self, stop, limit):
        """Seconds from `stop()` until the application has ended (AssertionError past `limit`)."""
        started = time.monotonic()
        stop()
        try:
            self.status = self.app.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            raise AssertionError("still running %d s after the stop request" % limit)
        return time.monotonic() - started

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGCONT)
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.work, ignore_errors=True)


def check_normal_stops():
    cases = [
        ("SIGTERM", lambda s: s.app.send_signal(signal.SIGTERM)),
        ("SIGINT", lambda s: s.app.send_signal(signal.SIGINT)),
        ("Quit in the menu", lambda s: s.click_quit()),
    ]
    for name, stop in cases:
        s = Session()
        try:
            s.open_panel_by_second_launch()
            seconds = s.stop_time(lambda: stop(s), NORMAL_STOP_SECONDS)
            # The whole normal road: a clean status, the hub's socket taken away.
            assert s.status == 0, "status %d" % s.status
            assert "Stopping" in s.log()
            assert "Couldn't stop" not in s.log(), s.log()
            assert not os.path.exists(s.socket), "the socket file was left behind"
            print("%s with the panel open: stopped in %.1f s" % (name, seconds))
        except Exception:
            print("--- %s: application log\n%s" % (name, s.log()), file=sys.stderr)
            raise
        finally:
            s.close()


def check_stop_while_the_bus_is_silent():
    s = Session()
    try:
        # Leaving the tray and the bus name asks the bus daemon, which no longer answers.
        os.kill(s.bus_daemon.pid, signal.SIGSTOP)
        seconds = s.stop_time(lambda: s.app.send_signal(signal.SIGTERM), FORCED_STOP_SECONDS)
        assert s.status == 1, "status %d" % s.status
        assert "Couldn't stop in time" in s.log(), s.log()
        # What the stop did before the wait stays done.
        assert "Stopping" in s.log()
        assert not os.path.exists(s.socket), "the socket file was left behind"
        print("SIGTERM with a silent bus: stopped in %.1f s" % seconds)
    except Exception:
        print("--- silent bus: application log\n" + s.log(), file=sys.stderr)
        raise
    finally:
        os.kill(s.bus_daemon.pid, signal.SIGCONT)
        s.close()


def main():
    check_normal_stops()
    check_stop_while_the_bus_is_silent()
    print("VoltaroMac stops: ok")


if __name__ == "__main__":
    main()
