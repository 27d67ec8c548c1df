#!/usr/bin/python3
"""VoltaroMac end to end with real processes: the application in a temporary
home on an X server of its own (Xvfb), its power supplies in a umockdev
testbed, a fake StatusNotifierWatcher and a mocked notification daemon on a
private session bus, and voltaro-phone as the phone on the loopback socket.
Runs under umockdev's preload library (LD_PRELOAD, set by ctest), which the
children inherit.
    app_e2e.py VOLTARO_MAC VOLTARO_PHONE VOLTARO_PROBE
Set VOLTARO_E2E_GRABS to a folder to keep the panel's grabs as PNG files.
"""
import base64
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import dbus
import gi

gi.require_version("UMockdev", "1.0")
from gi.repository import UMockdev  # noqa: E402

app_program, phone_program, probe_program = sys.argv[1:4]
here = os.path.dirname(os.path.abspath(__file__))
BUNDLE = "app.voltaro.VoltaroMac"
SCREEN = (1280, 800)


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


def read_history(path):
    """The history's points per device, replayed from its records (one JSON object a line)."""
    try:
        with open(path) as f:
            lines = f.read().split("\n")
    except OSError:
        return None
    points = {}
    for line in lines[:-1]:  # the text after the last newline is an unfinished append
        record = json.loads(line)
        points.setdefault(record["device"], []).append(record)
    return points


def link_of(secret, name="Desk"):
    text = base64.b64encode(secret).decode().replace("+", "-").replace("/", "_")
    return "voltaro://pair?secret=%s&name=%s" % (text, name)


class Grab:
    """A window's pixels from xwd: `rows` holds one bytes object (RGB) per line."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        masks, ncolors = fields[14:17], fields[19]
        assert bits_per_pixel == 32, "unexpected xwd format %d bpp" % bits_per_pixel
        start = header_size + 12 * ncolors
        order = "little" if byte_order == 0 else "big"
        shifts = [(m & -m).bit_length() - 1 for m in masks]
        self.width, self.height, self.rows = width, height, []
        for y in range(height):
            line = data[start + y * bytes_per_line:start + y * bytes_per_line + 4 * width]
            row = bytearray()
            for x in range(width):
                pixel = int.from_bytes(line[4 * x:4 * x + 4], order)
                row += bytes((pixel & m) >> s for m, s in zip(masks, shifts))
            self.rows.append(bytes(row))

    def colours(self, top, bottom):
        found = set()
        for row in self.rows[top:bottom]:
            found.update(row[i:i + 3] for i in range(0, len(row), 3))
        return len(found)

    def save_png(self, path):
        raw = b"".join(b"\0" + row for row in self.rows)

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Session:
    def __init__(self, before_app=None):
        # `before_app(session)` runs once the bus is up, before the application starts.
        self.before_app = before_app
        self.work = tempfile.mkdtemp(prefix="voltaro-e2e-")
        self.processes = []
        self.app_log = None
        try:
            self.start()
        except BaseException:
            print("--- application log\n" + self.log(), file=sys.stderr)
            self.close()
            raise

    def start(self):
        self.testbed = UMockdev.Testbed.new()
        self.mains = self.testbed.add_device("power_supply", "AC", None, ["type", "Mains", "online", "0"],
                                             ["POWER_SUPPLY_NAME", "AC"])
        self.battery = self.testbed.add_device(
            "power_supply", "BAT0", None,
            # The kernel's own time to empty, so the panel's time left is known
            # at once and nothing in it moves.
            ["type", "Battery", "present", "1", "status", "Discharging", "capacity", "55", "time_to_empty_now", "7200"],
            ["POWER_SUPPLY_NAME", "BAT0"])
        home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "run")
        for folder in (home, runtime):
            os.makedirs(folder, mode=0o700)
        self.env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=home + "/.local/share",
                        XDG_CONFIG_HOME=home + "/.config")
        # The testbed sets this in the C environment only, not in os.environ.
        self.env["UMOCKDEV_DIR"] = self.testbed.get_root_dir()
        for name in ("VOLTARO_SYSFS_ROOT", "DBUS_SYSTEM_BUS_ADDRESS", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                     "XDG_CURRENT_DESKTOP", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
            self.env.pop(name, None)
        self.data = home + "/.local/share"
        self.config = home + "/.config"
        self.socket = os.path.join(runtime, "voltaro-hub.socket")

        # An X server of its own, without a window manager or a compositor.
        plain = {k: v for k, v in self.env.items() if k != "LD_PRELOAD"}
        reader, writer = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(writer), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
                   env=plain, pass_fds=(writer,), stderr=subprocess.DEVNULL)
        os.close(writer)
        with os.fdopen(reader) as f:
            self.env["DISPLAY"] = ":" + f.readline().strip()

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
        self.spawn(["/usr/bin/python3", os.path.join(here, "fake_watcher.py")])
        self.bus = dbus.bus.BusConnection(self.bus_address)
        wait_for("the notification daemon", lambda: self.bus.name_has_owner("org.freedesktop.Notifications"), 30)
        wait_for("the tray's watcher", lambda: self.bus.name_has_owner("org.kde.StatusNotifierWatcher"), 30)
        self.notifications = dbus.Interface(
            self.bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications"),
            "org.freedesktop.DBus.Mock")

        if self.before_app:
            self.before_app(self)
        self.app_log = open(os.path.join(self.work, "app.log"), "w+")
        self.app = self.spawn([app_program], stdout=self.app_log, stderr=subprocess.STDOUT)
        wait_for("the hub's socket", lambda: os.path.exists(self.socket), 30)
        wait_for("the listening line", lambda: "Sharing over the loopback socket " + self.socket in self.log())

    def spawn(self, argv, env=None, **kwargs):
        process = subprocess.Popen(argv, env=env or getattr(self, "env", None), **kwargs)
        self.processes.append(process)
        return process

    def log(self):
        if not self.app_log:
            return ""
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

    # The tray item as the watcher knows it.
    def tray_items(self):
        watcher = self.bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
        return [str(i) for i in watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                                            dbus_interface=dbus.PROPERTIES_IFACE)]

    def item(self):
        service, _, path = wait_for("the tray item", self.tray_items)[0].partition("/")
        return self.bus.get_object(service, "/" + path)

    def label(self):
        return str(self.item().Get("org.kde.StatusNotifierItem", "XAyatanaLabel", dbus_interface=dbus.PROPERTIES_IFACE))

    def x11(self, *argv):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30).stdout

    # The application's mapped windows (the panel is its only one).
    def panel_windows(self):
        return self.x11("xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)).split()

    def geometry(self, window):
        info = {}
        for line in self.x11("xwininfo", "-id", window).splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        return tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def settled_grab(self, what):
        """The panel once two grabs in a row are the same (its animations ended)."""
        last = [None]

        def steady():
            windows = self.panel_windows()
            if len(windows) != 1:
                return None
            data = subprocess.run(["xwd", "-silent", "-id", windows[0]], env=self.env, capture_output=True,
                                  timeout=30).stdout
            if len(data) < 100:
                return None
            grab = Grab(data)
            previous, last[0] = last[0], grab
            time.sleep(0.3)
            return (windows[0], grab) if previous and previous.rows == grab.rows else None

        window, grab = wait_for(what, steady, timeout=20)
        if os.environ.get("VOLTARO_E2E_GRABS"):
            grab.save_png(os.path.join(os.environ["VOLTARO_E2E_GRABS"], what.replace(" ", "-") + ".png"))
        return window, grab

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.work, ignore_errors=True)


def check_new_row(before, after):
    """`after` shows one more row than `before`: the window grew by a row's
    height, and the band that differs from `before` from the top has text."""
    grown = after.height - before.height
    assert 30 <= grown <= 90, "the panel grew by %d pixels, not one row" % grown
    first = next(y for y in range(before.height) if before.rows[y] != after.rows[y])
    assert first > 30, "the panel changed above its first row (line %d)" % first
    band = (first, min(first + grown, after.height))
    assert after.colours(*band) > 20, "the new row at lines %d-%d is blank" % band
    # What was below the new row moved down by its height.
    tail = before.height - first - 40
    assert tail > 0 and before.rows[first + 20:first + 20 + tail // 2] == \
        after.rows[first + 20 + grown:first + 20 + grown + tail // 2], "the rows below did not move down by one row"


def button_rows(grab):
    """Centres (y) of the buttons at the right of a panel grab, from the bottom
    up: bands where the pixel inside right-aligned buttons differs from the
    pane's margin on the same row (a stock button's gradient comes close to
    the background in places, so gaps of a few rows are bridged)."""
    probe, margin = grab.width - 50, 6
    differing = [y for y in range(grab.height - 1, 0, -1)
                 if max(abs(a - b) for a, b in zip(grab.rows[y][3 * probe:3 * probe + 3],
                                                     grab.rows[y][3 * margin:3 * margin + 3])) > 3]
    bands = []
    for y in differing:
        if bands and bands[-1][0] - y <= 8:
            bands[-1][0] = y
        else:
            bands.append([y, y])
    return [(top + bottom) // 2 for top, bottom in bands if 16 <= bottom - top <= 48]


def show_pairing_code(s, window):
    """Scrolls the settings to their end, clicks "Show Code" (the lowest
    button there) and reads the code from the screen, scrolled to."""
    x, y, width, height = s.geometry(window)

    def scroll_to_end():
        s.x11("xdotool", "mousemove", str(x + width // 2), str(y + height // 2), *(["click", "5"] * 40))

    scroll_to_end()
    _, scrolled = s.settled_grab("settings scrolled to the end")
    path = os.path.join(s.work, "code.png")
    for button in button_rows(scrolled)[:3]:
        s.x11("xdotool", "mousemove", str(x + width - 50), str(y + button), "click", "1")
        scroll_to_end()
        _, grab = s.settled_grab("settings with the code")
        grab.save_png(path)
        code = subprocess.run(["zbarimg", "--quiet", "--raw", path], capture_output=True, text=True).stdout.strip()
        if code:
            assert code == s.link(), code
            return
    raise AssertionError("the pairing code is nowhere on the screen")


def main():
    s = Session()
    try:
        # The tray item registers with this computer's level as its label.
        wait_for("the label 55%", lambda: s.tray_items() and s.label() == "55%")
        link = s.link()
        snapshot_file = s.data + "/group.app.voltaro/Snapshot.json"
        # A fresh install has the settings the widget reads.
        wait_for("the settings", lambda: read_json(s.data + "/group.app.voltaro/Settings.json") is not None)
        history_file = s.data + "/app.voltaro.VoltaroMac/BatteryHistory.jsonl"
        defaults_file = s.config + "/app.voltaro.VoltaroMac/UserDefaults.json"

        # The first report pairs the phone and lands in the snapshot and the history.
        assert s.phone("send-report", "--link", link, "--device", "iPhone", "--reading", "50:onBattery:5").strip() \
            == '{"result": 0}'
        wait_for("hasPairedPhone", lambda: (read_json(defaults_file) or {}).get("hasPairedPhone") is True)
        snapshot = wait_for("the snapshot", lambda: read_json(snapshot_file))
        assert snapshot["reports"][0] == "iphone" and snapshot["reports"][1]["reading"]["level"] == 50, snapshot
        history = wait_for("the history", lambda: read_history(history_file))
        assert [p["level"] for p in history["iphone"]] == [50], history

        # Crossing 20 % on battery posts the low notification.
        s.phone("send-report", "--link", link, "--device", "iPhone", "--reading", "15:onBattery:0")
        wait_for("the low notification", lambda: s.notified("Phone: low battery"))
        # One line per event, no secret in any of them.
        wait_for("the event lines", lambda: "Took a report from the Phone: 15%, On battery" in s.log()
                 and "Showed low.iphone" in s.log() and "Stored a reading of the Phone: 15%" in s.log())
        assert link.split("secret=")[1].split("&")[0] not in s.log()

        # The battery runs down: the label follows through the udev path.
        s.testbed.set_attribute(s.battery, "capacity", "40")
        s.testbed.uevent(s.battery, "change")
        wait_for("the label 40%", lambda: s.label() == "40%")

        # A click on the item at the top bar hangs the panel from that point,
        # centred on it and 8 pixels clear of the screen's right edge at most.
        s.item().Activate(dbus.Int32(1000), dbus.Int32(2), dbus_interface="org.kde.StatusNotifierItem")
        window, before = s.settled_grab("panel before the report")
        x, y, width, height = s.geometry(window)
        expected_x = max(8, min(1000 - width / 2, SCREEN[0] - width - 8))
        assert abs(x - expected_x) <= 1 and y == 2, (x, y, width, height, expected_x)
        assert (width, height) == (before.width, before.height)

        # A report of another device adds its row to the open panel.
        s.phone("send-report", "--link", link, "--device", "iPad", "--reading", "70:charging:0")
        _, after = s.settled_grab("panel after the report")
        check_new_row(before, after)

        # In the grown panel a click on "Settings", where it is drawn (the
        # footer's left button, 29 pixels above the bottom), opens the
        # settings, which fit the 800-pixel screen and scroll.
        x, y, width, height = s.geometry(window)
        s.x11("xdotool", "mousemove", str(x + width // 4), str(y + height - 29), "click", "1")
        window, pane = s.settled_grab("panel on the settings")
        assert pane.height > after.height + 150, "the click missed Settings: %d high" % pane.height
        assert y + pane.height <= SCREEN[1] - 8, "the settings run off the screen"
        show_pairing_code(s, window)

        # A click elsewhere closes it; a second launch opens it again, under
        # the item as the last click found it, and leaves, with no tray item
        # of its own.
        s.x11("xdotool", "mousemove", "100", "700", "click", "1")
        wait_for("the panel to close", lambda: not s.panel_windows())
        second = subprocess.run([app_program], env=s.env, capture_output=True, text=True, timeout=30)
        assert second.returncode == 0, (second.returncode, second.stderr)
        window, _ = s.settled_grab("panel after a second launch")
        x, y, width, height = s.geometry(window)
        assert abs(x - expected_x) <= 1 and y == 2, (x, y, width, height, expected_x)
        assert len(s.tray_items()) == 1, s.tray_items()
        assert os.path.exists(s.socket), "the second copy took the first one's socket"

        # The desktop's settings action opens the panel too; an action we
        # don't have is answered and ignored.
        s.x11("xdotool", "mousemove", "100", "700", "click", "1")
        wait_for("the panel to close", lambda: not s.panel_windows())
        application = s.bus.get_object(BUNDLE, "/" + BUNDLE.replace(".", "/"))
        application.ActivateAction("no-such-action", dbus.Array([], signature="v"), {},
                                   dbus_interface="org.freedesktop.Application")
        application.ActivateAction("settings", dbus.Array([], signature="v"), {},
                                   dbus_interface="org.freedesktop.Application")
        window, _ = s.settled_grab("panel from the settings action")
        x, y, width, height = s.geometry(window)
        assert abs(x - expected_x) <= 1 and y == 2, (x, y, width, height, expected_x)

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
        assert "Taking the code offered by the Tablet" in s.log(), s.log()
        assert s.link() == link_of(secret, name=s.link().split("name=")[1].split("&")[0])

        # Plugging in reaches the model's reading through the udev path.
        s.testbed.set_attribute(s.mains, "online", "1")
        s.testbed.set_attribute(s.battery, "status", "Charging")
        s.testbed.uevent(s.mains, "change")
        s.testbed.uevent(s.battery, "change")
        history = wait_for("the Mac's charging point",
                           lambda: ((read_history(history_file) or {}).get("mac") or [{}])[-1].get("onPower"))
        mac = read_history(history_file)["mac"]
        assert (mac[-1]["level"], mac[-1]["onPower"]) == (40, True) and not mac[-2]["onPower"], mac

        # A copy run from the build folder never turns its login item on.
        assert not os.path.exists(s.config + "/autostart/%s.desktop" % BUNDLE)
        assert "didTurnOnLoginItem" not in (read_json(defaults_file) or {})

        # Quit in the item's menu ends it cleanly and takes the socket file with it.
        service = s.tray_items()[0].split("/")[0]
        menu = s.bus.get_object(service, "/MenuBar")
        layout = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")[1]
        quit_id = next(child[0] for child in layout[2] if child[1].get("label") == "Quit Voltaro")
        menu.Event(quit_id, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                   dbus_interface="com.canonical.dbusmenu")
        assert s.app.wait(timeout=10) == 0
        assert "Stopping" in s.log()
        assert not os.path.exists(s.socket), "the socket file was left behind"
        print("VoltaroMac end to end: ok")
    except Exception:
        print("--- application log\n" + s.log(), file=sys.stderr)
        raise
    finally:
        s.close()


if __name__ == "__main__":
    main()
