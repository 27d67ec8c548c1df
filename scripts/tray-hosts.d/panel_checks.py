#!/usr/bin/python3
"""The panel on a real tray host, as a user meets it: opened by a click on the
item, by the item's menu and by a second launch, each time checked against
the item; grown by a report while open and its "Settings" button clicked
where it is drawn; and the settings' pairing code shown and decoded from the
screen. Run by the host scripts of scripts/tray-hosts inside the host's
session, with VoltaroMac charging (so its glyph is the only green on the bar).
    panel_checks.py x11|xwayland|wayland WORK PICTURE
x11 and xwayland look the panel up as an X window; wayland in sway's tree.
PICTURE gets the bar and the open panel.
Headless sway has no pointer device, so there the item is "clicked" with the
Activate call Waybar makes for a click at the glyph's centre, and the clicks
inside the panel go through XWayland's XTEST; natively only the window is
checked (floating, undecorated, the panel's size).
"""
import json
import os
import re
import subprocess
import sys
import time

mode, work, picture = sys.argv[1:4]
home = os.environ["HOME"]
pid = int(open(os.path.join(home, "voltaro.pid")).read())
on_sway = mode != "x11"
# Where the item is drawn and the panel may stand apart from it: the panel is
# clamped 8 pixels inside the screen, so it is compared with where it should be.
SLACK = 16


def run(*argv, check=True):
    result = subprocess.run(argv, capture_output=True, timeout=60)
    if check and result.returncode != 0:
        raise AssertionError("%s: %s" % (" ".join(argv), result.stderr.decode(errors="replace")))
    return result.stdout


def wait_for(what, check, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


class Shot:
    """The screen in logical pixels, as RGB rows."""

    def __init__(self):
        png = run("grim", "-s", "1", "-") if on_sway else run("import", "-window", "root", "png:-")
        ppm = subprocess.run(["convert", "png:-", "ppm:-"], input=png, capture_output=True, check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.data = ppm[header.end():]
        self.png = png

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return self.data[i], self.data[i + 1], self.data[i + 2]


def item_rect(bar_bottom):
    """The bounding box of the green glyph on the bar."""
    shot = Shot()
    xs, ys = [], []
    for y in range(max(bar_bottom, 1)):
        for x in range(shot.width):
            r, g, b = shot.pixel(x, y)
            if g > 130 and g - r > 60 and g - b > 30:
                xs.append(x)
                ys.append(y)
    assert xs, "no green glyph on the bar"
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def work_area():
    """(x, y, width, height) of what the bar leaves free."""
    if on_sway:
        workspace = next(w for w in json.loads(run("swaymsg", "-t", "get_workspaces")) if w["focused"])
        r = workspace["rect"]
        return r["x"], r["y"], r["width"], r["height"]
    values = [int(v) for v in re.findall(rb"\d+", run("xprop", "-root", "_NET_WORKAREA").split(b"=")[1])]
    return tuple(values[:4])


def panel_rect():
    """The panel's rectangle, or None while it is not shown."""
    if mode == "wayland":
        def nodes(node):
            yield node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from nodes(child)
        for node in nodes(json.loads(run("swaymsg", "-t", "get_tree"))):
            if node.get("pid") == pid and node.get("visible"):
                r = node["rect"]
                return r["x"], r["y"], r["width"], r["height"], node
        return None
    # The application's windows named "Voltaro" that are mapped: the panel.
    tree = run("xwininfo", "-root", "-children").decode()
    for window in re.findall(r'^\s*(0x[0-9a-f]+) "Voltaro":', tree, re.M):
        info = dict(line.strip().split(":", 1) for line in run("xwininfo", "-id", window).decode().splitlines()
                    if ":" in line)
        if info.get("Map State", "").strip() != "IsViewable":
            continue
        keys = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
        return tuple(int(info[k]) for k in keys) + (window,)
    return None


def settled_panel(what):
    """The panel's rectangle once it has stayed the same for half a second."""
    last = [None]

    def steady():
        rect = panel_rect()
        previous, last[0] = last[0], rect
        time.sleep(0.5)
        return rect if rect and previous and rect[:4] == previous[:4] else None

    return wait_for(what, steady, 15)


def click(x, y, button=1):
    run("xdotool", "mousemove", str(x), str(y), "click", str(button))


def item_service():
    items = run("dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                "string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems").decode()
    return re.search(r'string "([^"/]+)', items).group(1)


def click_item(item):
    x, y = item[0] + item[2] // 2, item[1] + item[3] // 2
    if on_sway:
        # Waybar sends the click's global position in logical pixels.
        run("dbus-send", "--session", "--type=method_call", "--dest=" + item_service(), "/StatusNotifierItem",
            "org.kde.StatusNotifierItem.Activate", "int32:%d" % x, "int32:%d" % y)
    else:
        click(x, y)


def scroll_down(x, y, times):
    for _ in range(times):
        click(x, y, 5)


def menu_entry(entry_id):
    """What a host sends when the user picks an entry of the item's menu."""
    run("dbus-send", "--session", "--type=method_call", "--dest=" + item_service(), "/MenuBar",
        "com.canonical.dbusmenu.Event", "int32:%d" % entry_id, "string:clicked", "variant:int32:0", "uint32:0")


def close(item):
    """Closes the panel with a click on the item, as a user would."""
    click_item(item)
    wait_for("the panel to close", lambda: panel_rect() is None)


def check_under_item(how, rect, item, area):
    x, y, width, height = rect[:4]
    screen_right = area[0] + area[2]
    centre = item[0] + item[2] / 2
    expected_x = max(area[0] + 8, min(centre - width / 2, screen_right - width - 8))
    print("%s: panel %dx%d at %d,%d; item at %d,%d %dx%d; bar ends at %d" % (how, width, height, x, y, *item, area[1]))
    if mode == "wayland":
        # The compositor places it: floating, undecorated, at the panel's own size.
        node = rect[4]
        assert node["type"] == "floating_con", "%s: the panel is tiled" % how
        assert node["border"] in ("none", "csd"), "%s: the panel is decorated (%s)" % (how, node["border"])
        assert width < area[2] / 2, "%s: the panel is %d wide" % (how, width)
        return
    assert abs(x - expected_x) <= SLACK, "%s: the panel's left edge is at %d, not %d" % (how, x, expected_x)
    assert abs(y - area[1]) <= 2, "%s: the panel's top is at %d, the bar ends at %d" % (how, y, area[1])
    assert y + height <= area[1] + area[3], "%s: the panel runs off the screen" % how


def decoded_code():
    shot = Shot()
    path = os.path.join(home, "shot.png")
    with open(path, "wb") as f:
        f.write(shot.png)
    return subprocess.run(["zbarimg", "--quiet", "--raw", path], capture_output=True, text=True).stdout.strip()


def button_rows(rect, shot):
    """Centres (y) of the buttons at the right of the panel, from the bottom up:
    bands where the pixel inside right-aligned buttons differs from the pane's
    margin on the same row (a stock button's gradient comes close to the
    background in places, so gaps of a few rows are bridged)."""
    x, y, width, height = rect[:4]
    probe, margin = x + width - 50, x + 6
    differing = [row for row in range(y + height - 1, y, -1)
                 if max(abs(p - q) for p, q in zip(shot.pixel(probe, row), shot.pixel(margin, row))) > 3]
    bands = []
    for row in differing:
        if bands and bands[-1][0] - row <= 8:
            bands[-1][0] = row
        else:
            bands.append([row, row])
    return [(top + bottom) // 2 for top, bottom in bands if 16 <= bottom - top <= 48]


def main():
    area = work_area()
    item = item_rect(area[1] if area[1] > 0 else 60)
    click_item(item)
    rect = settled_panel("the panel after a click")
    check_under_item("click", rect, item, area)
    close(item)

    menu_entry(1)  # "Open Voltaro"
    check_under_item("menu", settled_panel("the panel from the menu"), item, area)
    close(item)

    run(os.path.join(work, "VoltaroMac"))  # a second launch hands over and leaves
    check_under_item("second launch", settled_panel("the panel after a second launch"), item, area)
    close(item)

    # A phone pairs; while the panel is open a tablet's report adds a row.
    env = dict(os.environ)
    link = run(os.path.join(work, "voltaro-probe"), "pairing-link").decode().strip()
    phone = os.path.join(work, "voltaro-phone")
    run(phone, "send-report", "--link", link, "--device", "iPhone", "--reading", "50:onBattery:5")
    click_item(item)
    before = settled_panel("the panel before the report")
    run(phone, "send-report", "--link", link, "--device", "iPad", "--reading", "70:charging:0")
    after = wait_for("the panel to grow", lambda: (lambda r: r if r and r[3] > before[3] else None)(panel_rect()))
    after = settled_panel("the grown panel")
    if mode != "wayland":
        check_under_item("grown", after, item, area)
    # The picture: the bar above the open panel, from a little left of it.
    shot = Shot()
    left = max(0, after[0] - 40)
    bottom = min(shot.height, after[1] + after[3] + 16)
    with open(picture, "wb") as f:
        f.write(subprocess.run(["convert", "png:-", "-crop", "%dx%d+%d+0" % (shot.width - left, bottom, left), "+repage",
                                "png:-"], input=shot.png, capture_output=True, check=True).stdout)
    if mode == "wayland":
        print("panel checks: ok (no pointer natively: the clicks inside are left out)")
        return
    # "Settings" is the footer's left button, 29 points above the bottom.
    x, y, width, height = after[:4]
    click(x + width // 4, y + height - 29)
    settings = wait_for("the settings", lambda: (lambda r: r if r and r[3] > after[3] + 150 else None)(panel_rect()))
    settings = settled_panel("the settings")
    print("settings: panel %dx%d at %d,%d" % (settings[2], settings[3], settings[0], settings[1]))
    assert settings[1] + settings[3] <= area[1] + area[3], "the settings run off the screen"

    # Show Code is the lowest button once the pane is scrolled to its end.
    inside = (settings[0] + settings[2] // 2, settings[1] + settings[3] // 2)
    scroll_down(*inside, 40)
    time.sleep(1)
    scrolled = Shot()
    for button in button_rows(settings, scrolled)[:3]:
        click(settings[0] + settings[2] - 50, button)
        time.sleep(1)
        scroll_down(*inside, 40)
        time.sleep(1)
        code = decoded_code()
        if code:
            break
    else:
        raise AssertionError("no pairing code on the screen")
    assert code == link, code
    rect = panel_rect()
    assert rect[1] + rect[3] <= area[1] + area[3], "the pane with the code runs off the screen"
    print("Show Code: the code is on the screen and reads %s…" % code[:22])
    print("panel checks: ok")


if __name__ == "__main__":
    try:
        main()
    except Exception:
        # What was on the screen, for the log tray-hosts prints.
        with open(os.path.join(home, "panel-checks.log"), "w") as f:
            f.write("item and bar: %s\n" % (work_area(),))
            if mode == "wayland":
                f.write(run("swaymsg", "-t", "get_tree").decode())
            else:
                f.write("DISPLAY=%s\n" % os.environ.get("DISPLAY"))
                f.write(run("xwininfo", "-root", "-tree", check=False).decode())
        with open(picture.replace(".png", "-failed.png"), "wb") as f:
            f.write(Shot().png)
        raise
