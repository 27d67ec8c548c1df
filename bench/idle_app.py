#!/usr/bin/python3
"""The idle measurement behind bench/idle-app.sh.

Starts, in one temporary home: a private system bus with python3-dbusmock's
BlueZ (an adapter, two connected devices with batteries) and UPower (two
peripheral batteries), a private session bus with its notification daemon and
a StatusNotifierWatcher (bench/status_notifier_watcher.py), an X server of its
own (Xvfb; offscreen when Xvfb is missing or QT_QPA_PLATFORM says so), and then
VoltaroMac (reading both buses in process), a bare Qt event loop and a minimal
Qt Widgets tray program. After a settling time it watches all three for two
windows: with the panel never opened, then after one open and close of it
(Activate on the tray item twice, as a click would). voltaro-phone sends one
report a minute unless "quiet" is given. Per program and window it prints
resident memory, private memory (USS: Private_Clean + Private_Dirty from
smaps_rollup; library pages count as private when no other process maps them,
so Private_Dirty alone is shown too), threads, wake-ups a minute (voluntary context switches of every
thread, sampled each second so threads that come and go are counted) and CPU
time an hour (the process's own, and its children's apart).

    idle_app.py BUILD_DIR SECONDS [quiet]
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbus

build, seconds = sys.argv[1], float(sys.argv[2])
quiet = len(sys.argv) > 3 and sys.argv[3] == "quiet"
# Long enough for Qt's thread pool (30 s expiry) to let go of threads started at launch.
SETTLE_SECONDS = 40
PANEL_OPEN_SECONDS = 3
WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "status_notifier_watcher.py")
KDECONNECT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "linux", "desktopdevices",
                          "fake_kdeconnectd.py")
REPORT_INTERVAL_SECONDS = 60
TICKS = os.sysconf("SC_CLK_TCK")


def wait_for(what, check, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    raise SystemExit("timed out waiting for " + what)


def bus_config(work, kind):
    path = os.path.join(work, kind + ".conf")
    folder = os.path.join(work, kind + "-bus")
    os.makedirs(folder)
    with open(path, "w") as f:
        f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
                ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">'
                '<busconfig><type>%s</type><listen>unix:dir=%s</listen>'
                '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>' % (kind, folder))
    return path


class Run:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="voltaro-idle-")
        self.processes = []
        home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "run")
        battery = os.path.join(self.work, "sys/class/power_supply/BAT0")
        for folder in (home, runtime, battery):
            os.makedirs(folder, mode=0o700)
        for name, value in (("type", "Battery"), ("present", "1"), ("status", "Discharging"), ("capacity", "64")):
            with open(os.path.join(battery, name), "w") as f:
                f.write(value + "\n")
        self.env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=home + "/.local/share",
                        XDG_CONFIG_HOME=home + "/.config", VOLTARO_SYSFS_ROOT=os.path.join(self.work, "sys"),
                        # The mocked adapter has no GATT server: the phone comes over the loopback socket.
                        VOLTARO_PERIPHERAL="loopback")
        self.env.pop("LD_PRELOAD", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        platform = os.environ.get("QT_QPA_PLATFORM", "xcb")
        if platform == "xcb" and shutil.which("Xvfb"):
            server = self.spawn(["Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.env["DISPLAY"] = ":" + server.stdout.readline().decode().strip()
        else:
            platform = "offscreen"
        self.env["QT_QPA_PLATFORM"] = self.platform = platform
        for kind, variable in (("system", "DBUS_SYSTEM_BUS_ADDRESS"), ("session", "DBUS_SESSION_BUS_ADDRESS")):
            daemon = self.spawn(["dbus-daemon", "--config-file=" + bus_config(self.work, kind), "--nofork",
                                 "--nosyslog", "--print-address=1"], stdout=subprocess.PIPE)
            self.env[variable] = daemon.stdout.readline().decode().strip()
        system = dbus.bus.BusConnection(self.env["DBUS_SYSTEM_BUS_ADDRESS"])
        session = self.session = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        for template, bus, name in (("bluez5", system, "org.bluez"), ("upower", system, "org.freedesktop.UPower"),
                                    ("notification_daemon", session, "org.freedesktop.Notifications"),
                                    (WATCHER, session, "org.kde.StatusNotifierWatcher")):
            command = ["/usr/bin/python3", "-m", "dbusmock", "--template", template]
            if bus is system:
                command.insert(3, "--system")
            self.spawn(command, stdout=subprocess.DEVNULL)
            wait_for(name, lambda: bus.name_has_owner(name))
        # KDE Connect with a paired phone, as on a KDE desktop (its stand-in from the tests).
        self.spawn(["/usr/bin/python3", KDECONNECT, "a1,Pixel 7,smartphone,64,0"])
        wait_for("org.kde.kdeconnect", lambda: session.name_has_owner("org.kde.kdeconnect"))
        self.add_accessories(system)

    def add_accessories(self, system):
        bluez = dbus.Interface(system.get_object("org.bluez", "/org/bluez"), "org.bluez.Mock")
        bluez.AddAdapter("hci0", "desk")
        for address, name, device_class, level in (("AC:90:85:4E:21:0B", "Headphones", 0x240418, 72),
                                                    ("9C:58:84:0A:3E:71", "Desk Keyboard", 0x002540, 85)):
            path = bluez.AddDevice("hci0", address, name)
            bluez.PairDevice("hci0", address, dbus.UInt32(0))
            bluez.ConnectDevice("hci0", address)
            device = dbus.Interface(system.get_object("org.bluez", path), "org.freedesktop.DBus.Mock")
            device.UpdateProperties("org.bluez.Device1", {"Class": dbus.UInt32(device_class)})
            device.AddProperties("org.bluez.Battery1", {"Percentage": dbus.Byte(level)})
        upower = dbus.Interface(system.get_object("org.freedesktop.UPower", "/org/freedesktop/UPower"),
                                "org.freedesktop.DBus.Mock")
        for device, model, level, kind in (("mouse", "Desk Mouse", 39.5, 5), ("buds", "Headphones", 66.4, 19)):
            path = upower.AddDischargingBattery(device, model, level, 3600)
            upower.SetDeviceProperties(path, {"PowerSupply": dbus.Boolean(False, variant_level=1),
                                              "Type": dbus.UInt32(kind, variant_level=1)})
            mock = dbus.Interface(system.get_object("org.freedesktop.UPower", path), "org.freedesktop.DBus.Mock")
            mock.AddProperty("org.freedesktop.UPower.Device", "NativePath", "/org/bluez/hci0/dev_" + device)

    def spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=getattr(self, "env", None), **kwargs)
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.work, ignore_errors=True)


def field(path, name):
    with open(path) as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime, stime, cutime, cstime: fields 14-17, here from the state (field 3) on.
    return int(fields[11]) + int(fields[12]), int(fields[13]) + int(fields[14])


def switches(pid):
    counts = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = "main" if tid == str(pid) else f.read().strip()
            counts[tid] = (name, field("/proc/%d/task/%s/status" % (pid, tid), "voluntary_ctxt_switches"))
        except OSError:
            pass
    return counts


class Watch:
    """Wake-ups of every thread of one process over one window."""

    def __init__(self, name, pid):
        self.name, self.pid = name, pid
        self.start = switches(pid)
        self.last = dict(self.start)
        self.cpu_start = cpu_ticks(pid)
        self.started = time.monotonic()

    def sample(self):
        self.last.update(switches(self.pid))

    def finish(self):
        self.sample()
        window = time.monotonic() - self.started
        self.by_thread = {}
        for tid, (name, count) in self.last.items():
            before = self.start.get(tid, (name, 0))[1]
            self.by_thread[name] = self.by_thread.get(name, 0) + (count - before) * 60 / window
        wakeups = sum(self.by_thread.values())  # already a minute's
        own, children = (b - a for a, b in zip(self.cpu_start, cpu_ticks(self.pid)))
        status = "/proc/%d/status" % self.pid
        rollup = "/proc/%d/smaps_rollup" % self.pid
        return {"rss": field(status, "VmRSS"), "uss": field(rollup, "Private_Clean") + field(rollup, "Private_Dirty"),
                "dirty": field(rollup, "Private_Dirty"),
                "threads": field(status, "Threads"), "wakeups": wakeups,
                "cpu": own / TICKS * 3600 / window, "tools": children / TICKS * 3600 / window}


def tray_item(run, pid):
    """The bus name of the tray item process `pid` registered with the watcher, or None."""
    watcher = run.session.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
    items = watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                        dbus_interface=dbus.PROPERTIES_IFACE)
    bus = dbus.Interface(run.session.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                         "org.freedesktop.DBus")
    for item in items:
        service = str(item).split("/", 1)[0]
        try:
            if service and bus.GetConnectionUnixProcessID(service) == pid:
                return service
        except dbus.DBusException:
            pass
    return None


def visible_windows(run, pid):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=run.env,
                            capture_output=True, text=True)
    return len(result.stdout.split())


def open_and_close_panel(run, service, pid):
    """Activates the item twice, as two clicks at the top right would; says what showed meanwhile."""
    item = dbus.Interface(run.session.get_object(service, "/StatusNotifierItem"), "org.kde.StatusNotifierItem")
    item.Activate(dbus.Int32(1880), dbus.Int32(12))
    time.sleep(PANEL_OPEN_SECONDS)
    shown = visible_windows(run, pid) if run.platform == "xcb" else None
    item.Activate(dbus.Int32(1880), dbus.Int32(12))
    time.sleep(1)
    left = visible_windows(run, pid) if run.platform == "xcb" else None
    return shown, left


def measure(programs, seconds, report):
    watches = [Watch(name, process.pid) for name, process in programs]
    started = time.monotonic()
    next_report = started + REPORT_INTERVAL_SECONDS
    while time.monotonic() - started < seconds:
        time.sleep(1)
        for watch in watches:
            watch.sample()
        if report and time.monotonic() >= next_report:
            report()
            next_report += REPORT_INTERVAL_SECONDS
    return watches, [(watch.name, watch.finish()) for watch in watches]


def print_window(title, watches, results):
    print("\n" + title)
    print("%-16s %9s %9s %9s %8s %13s %12s %14s" % ("", "RSS kB", "USS kB", "dirty kB", "threads", "wake-ups/min",
                                                     "CPU s/hour", "children s/hour"))
    for name, r in results:
        print("%-16s %9d %9d %9d %8d %13.1f %12.2f %14.2f" % (name, r["rss"], r["uss"], r["dirty"], r["threads"],
                                                              r["wakeups"], r["cpu"], r["tools"]))
    for watch in watches[1:]:
        print("%s's wake-ups/min by thread (pool workers bear the program's name): " % watch.name + ", ".join(
            "%s %.1f" % item for item in sorted(watch.by_thread.items(), key=lambda item: -item[1]) if item[1] > 0))
    base, tray, app = (r for _, r in results)
    print("VoltaroMac against the tray program: RSS %.2fx, %+d kB private memory (USS), %+d kB Private_Dirty, "
          "%+.1f wake-ups/min, %.2f s CPU an hour"
          % (app["rss"] / tray["rss"], app["uss"] - tray["uss"], app["dirty"] - tray["dirty"],
             app["wakeups"] - tray["wakeups"], app["cpu"]))
    goals = [("RSS at most 1.5 times the tray program's", app["rss"] / tray["rss"] <= 1.5),
             ("Private_Dirty at most 2 MB above the tray program's", app["dirty"] - tray["dirty"] <= 2048),
             ("at most 1 wake-up a minute above the tray program", app["wakeups"] - tray["wakeups"] <= 1)]
    for goal, met in goals:
        print("goal: %s: %s" % (goal, "met" if met else "NOT MET"))
    print("against the bare event loop: %+d kB RSS, %+d kB private memory, %+.1f wake-ups/min"
          % (app["rss"] - base["rss"], app["uss"] - base["uss"], app["wakeups"] - base["wakeups"]))


def main():
    run = Run()
    try:
        app_log = open(os.path.join(run.work, "app.log"), "w+")
        programs = [("Qt event loop", run.spawn([build + "/bench/voltaro-qt-idle-baseline"])),
                    ("Qt tray program", run.spawn([build + "/bench/voltaro-qt-tray-baseline"],
                                                  stderr=subprocess.DEVNULL)),
                    ("VoltaroMac", run.spawn([build + "/app/VoltaroMac"], stdout=app_log, stderr=subprocess.STDOUT))]
        app_pid, tray_pid = programs[2][1].pid, programs[1][1].pid
        socket = os.path.join(run.env["XDG_RUNTIME_DIR"], "voltaro-hub.socket")
        try:
            wait_for("the hub's socket", lambda: os.path.exists(socket))
        except SystemExit:
            app_log.seek(0)
            print("VoltaroMac's log:\n" + app_log.read(), file=sys.stderr)
            raise
        link = subprocess.run([build + "/tools/probe/voltaro-probe", "pairing-link"], env=run.env,
                              capture_output=True, text=True, timeout=30).stdout.strip()
        level = [80]

        def report():
            level[0] -= 1
            result = subprocess.run([build + "/tools/phone/voltaro-phone", "send-report", "--link", link, "--device",
                                     "iPhone", "--reading", "%d:onBattery:0" % level[0]], env=run.env,
                                    capture_output=True, text=True, timeout=30)
            if result.returncode != 0:
                print("voltaro-phone failed: " + result.stderr.strip(), file=sys.stderr)

        report()  # pairs the phone
        time.sleep(SETTLE_SECONDS)
        item = tray_item(run, app_pid)
        print("on %s; %s; accessories read in process from mocked BlueZ and UPower; %s"
              % ("Xvfb" if run.platform == "xcb" else "the offscreen platform",
                 "no phone reports" if quiet else "one phone report a minute",
                 "VoltaroMac's tray item registered as " + item if item else "VoltaroMac registered no tray item"))
        print("the tray program's item: %s" % (tray_item(run, tray_pid) or "none (XEmbed or no tray)"))
        windows = []
        watches, results = measure(programs, seconds, None if quiet else report)
        windows.append(("idle %d s, panel never opened" % seconds, watches, results))
        if item:
            shown, left = open_and_close_panel(run, item, app_pid)
            if shown is not None:
                print("panel open: %d visible window(s); after closing: %d" % (shown, left))
            time.sleep(SETTLE_SECONDS)
            watches, results = measure(programs, seconds, None if quiet else report)
            windows.append(("idle %d s after one open and close of the panel" % seconds, watches, results))
        for window in windows:
            print_window(*window)
        app_log.flush()
        with open(app_log.name) as f:
            log = f.read()
        print("\nVoltaroMac's log:\n" + log)
    finally:
        run.close()


main()
