#!/usr/bin/python3
"""VoltaroMac end to end with real processes: the application in a temporary
home, its power supplies in a umockdev testbed, a mocked notification daemon on
a private session bus, and voltaro-phone as the phone on the loopback socket.
Runs under umockdev's preload library (LD_PRELOAD, set by ctest), which the children
inherit.
    app_e2e.py VOLTARO_MAC VOLTARO_PHONE VOLTARO_PROBE
"""
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus
import gi

gi.require_version("UMockdev", "1.0")
from gi.repository import UMockdev  # noqa: E402

app_program, phone_program, probe_program = sys.argv[1:4]


def wait_for(what, check, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def link_of(secret, name="Desk"):
    text = base64.b64encode(secret).decode().replace("+", "-").replace("/", "_")
    return "voltaro://pair?secret=%s&name=%s" % (text, name)


class Session:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="voltaro-e2e-")
        self.processes = []
        self.testbed = UMockdev.Testbed.new()
        self.mains = self.testbed.add_device("power_supply", "AC", None, ["type", "Mains", "online", "0"],
                                             ["POWER_SUPPLY_NAME", "AC"])
        self.battery = self.testbed.add_device(
            "power_supply", "BAT0", None,
            ["type", "Battery", "present", "1", "status", "Discharging", "capacity", "55"],
            ["POWER_SUPPLY_NAME", "BAT0"])
        home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "run")
        tools = os.path.join(self.work, "tools")  # no accessory tools: reads fail quietly
        for folder in (home, runtime, tools):
            os.makedirs(folder, mode=0o700)
        self.env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=home + "/.local/share",
                        XDG_CONFIG_HOME=home + "/.config", VOLTARO_TOOLS_DIR=tools)
        # The testbed sets this in the C environment only, not in os.environ.
        self.env["UMOCKDEV_DIR"] = self.testbed.get_root_dir()
        self.env.pop("VOLTARO_SYSFS_ROOT", None)
        self.env.pop("DBUS_SYSTEM_BUS_ADDRESS", None)
        self.data = home + "/.local/share"
        self.config = home + "/.config"
        self.socket = os.path.join(runtime, "voltaro-hub.socket")

        # A bus without service activation: no keyring daemon starts, so the
        # pairing goes to the file store in the temporary home.
        config = os.path.join(self.work, "bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">'
                    '<busconfig><type>session</type><listen>unix:dir=%s</listen>'
                    '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>' % self.work)
        bus = self.spawn(["dbus-daemon", "--config-file=" + config, "--nofork", "--nosyslog", "--print-address=1"],
                         stdout=subprocess.PIPE)
        self.bus_address = bus.stdout.readline().decode().strip()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        self.spawn(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"],
                   stdout=subprocess.DEVNULL)
        self.bus = dbus.bus.BusConnection(self.bus_address)
        wait_for("the notification daemon", lambda: self.bus.name_has_owner("org.freedesktop.Notifications"))
        self.notifications = dbus.Interface(
            self.bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications"),
            "org.freedesktop.DBus.Mock")

        self.app_log = open(os.path.join(self.work, "app.log"), "w+")
        self.app = self.spawn([app_program], stdout=self.app_log, stderr=subprocess.STDOUT)
        wait_for("the hub's socket", lambda: os.path.exists(self.socket))
        wait_for("the listening line", lambda: "Sharing over the loopback socket " + self.socket in self.log())

    def spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env if hasattr(self, "env") else None, **kwargs)
        self.processes.append(process)
        return process

    def log(self):
        self.app_log.flush()
        with open(self.app_log.name) as f:
            return f.read()

    def phone(self, *args, expect=0):
        result = subprocess.run([phone_program, *args], env=self.env, capture_output=True, text=True, timeout=30)
        assert result.returncode == expect, "voltaro-phone %s: %d %s %s" % (args, result.returncode, result.stdout,
                                                                           result.stderr)
        return result.stdout

    def link(self):
        result = subprocess.run([probe_program, "pairing-link"], env=self.env, capture_output=True, text=True,
                                timeout=30)
        assert result.returncode == 0, result.stderr
        return result.stdout.strip()

    def notified(self, text):
        return [c for c in self.notifications.GetCalls() if c[1] == "Notify" and any(text in str(a) for a in c[2])]

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    s = Session()
    try:
        link = s.link()
        snapshot_file = s.data + "/group.app.voltaro/Snapshot.json"
        # A fresh install has the settings the widget reads.
        wait_for("the settings", lambda: read_json(s.data + "/group.app.voltaro/Settings.json") is not None)

        # A second copy finds the live hub and does not run on without one.
        second = subprocess.run([app_program], env=s.env, capture_output=True, text=True, timeout=30)
        assert second.returncode == 1, (second.returncode, second.stderr)
        assert "another Voltaro is running" in second.stderr, second.stderr
        assert os.path.exists(s.socket), "the second copy took the first one's socket"
        history_file = s.data + "/app.voltaro.VoltaroMac/BatteryHistory.json"
        defaults_file = s.config + "/app.voltaro.VoltaroMac/UserDefaults.json"

        # The first report pairs the phone and lands in the snapshot and the history.
        assert s.phone("send-report", "--link", link, "--device", "iPhone", "--reading", "50:onBattery:5").strip() \
            == '{"result": 0}'
        wait_for("hasPairedPhone", lambda: (read_json(defaults_file) or {}).get("hasPairedPhone") is True)
        snapshot = wait_for("the snapshot", lambda: read_json(snapshot_file))
        assert snapshot["reports"][0] == "iphone" and snapshot["reports"][1]["reading"]["level"] == 50, snapshot
        history = wait_for("the history", lambda: read_json(history_file))
        assert [p["level"] for p in history["iphone"]] == [50], history

        # Crossing 20 % on battery posts the low notification.
        s.phone("send-report", "--link", link, "--device", "iPhone", "--reading", "15:onBattery:0")
        wait_for("the low notification", lambda: s.notified("iPhone"))
        # One line per event, no secret in any of them.
        wait_for("the event lines", lambda: "Took a report from the iPhone: 15%, On battery" in s.log()
                 and "Showed low.iphone" in s.log() and "Stored a reading of the iPhone: 15%" in s.log())
        assert link.split("secret=")[1].split("&")[0] not in s.log()

        # An offer from a device that used its code more recently than every
        # report is taken; a second later the service moves to the new secret.
        secret = bytes(range(1, 33))
        offered = link_of(secret)
        answer = s.phone("send-offer", "--link", link, "--device", "iPad", "--secret-b64",
                         base64.b64encode(secret).decode(), "--last-used-age", "0")
        assert answer.strip() == '{"result": 0}', answer
        wait_for("the new service", lambda: subprocess.run(
            [phone_program, "read", "reading", "--link", offered], env=s.env, capture_output=True).returncode == 0)
        assert subprocess.run([phone_program, "read", "reading", "--link", link], env=s.env,
                              capture_output=True).returncode != 0, "the old service still answers"
        assert "Taking the code offered by the iPad" in s.log(), s.log()
        assert s.link() == link_of(secret, name=s.link().split("name=")[1].split("&")[0])

        # Plugging in reaches the model's reading through the udev path.
        s.testbed.set_attribute(s.mains, "online", "1")
        s.testbed.set_attribute(s.battery, "status", "Charging")
        s.testbed.uevent(s.mains, "change")
        s.testbed.uevent(s.battery, "change")
        history = wait_for("the Mac's charging point", lambda: (read_json(history_file) or {}).get("mac"))
        assert history[-1]["onPower"] is True and history[-1]["level"] == 55, history

        # SIGTERM ends it cleanly and takes the socket file with it.
        s.app.send_signal(signal.SIGTERM)
        assert s.app.wait(timeout=10) == 0
        assert "Stopping" in s.log()
        assert not os.path.exists(s.socket), "the socket file was left behind"
        print("VoltaroMac end to end: ok")
    except Exception:
        print("--- application log\n" + s.log(), file=sys.stderr)
        raise
    finally:
        s.close()


main()
