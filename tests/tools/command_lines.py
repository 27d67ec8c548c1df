#!/usr/bin/python3
"""Every executable's command line: --help and --version on standard output
with status 0, an unknown option or a missing value on standard error with the
usage and status 2, and VoltaroMac refusing to start on a bad argument.
    command_lines.py VERSION NAME=PATH...
"""
import os
import subprocess
import sys
import tempfile

version = sys.argv[1]
programs = dict(argument.split("=", 1) for argument in sys.argv[2:])
failures = []

# Nothing here may reach the user's own session, hub or data.
work = tempfile.mkdtemp(prefix="voltaro-cli-")
runtime = os.path.join(work, "run")
os.makedirs(runtime, mode=0o700)
env = dict(os.environ, HOME=work, XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=work + "/data",
           XDG_CONFIG_HOME=work + "/config", DBUS_SESSION_BUS_ADDRESS="unix:path=" + work + "/no-bus")
env.pop("VOLTARO_HUB_SOCKET", None)


def run(name, *args):
    try:
        return subprocess.run([programs[name], *args], env=env, capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired as expired:
        # It ran instead of answering; the check that follows reports it.
        text = lambda output: output.decode(errors="replace") if isinstance(output, bytes) else output or ""
        return subprocess.CompletedProcess(expired.cmd, -1, text(expired.stdout), text(expired.stderr))


def check(condition, what):
    if not condition:
        failures.append(what)


# A missing value, per program that takes options with values.
missing_value = {"voltaro-phone": ["read", "reading", "--link"], "voltaro-hub-loopback": ["--link"]}

for name in programs:
    helped = run(name, "--help")
    check(helped.returncode == 0 and helped.stdout.startswith("usage: ") and helped.stderr == "",
          "%s --help: %d %r %r" % (name, helped.returncode, helped.stdout[:80], helped.stderr[:200]))
    shown = run(name, "--version")
    check(shown.returncode == 0 and shown.stdout == "%s %s\n" % (name, version) and shown.stderr == "",
          "%s --version: %d %r %r" % (name, shown.returncode, shown.stdout, shown.stderr[:200]))
    for args in [["--bogus"], missing_value.get(name)]:
        if args is None:
            continue
        refused = run(name, *args)
        check(refused.returncode == 2 and refused.stdout == "" and "usage: " in refused.stderr
              and refused.stderr.startswith(name + ": ") and args[-1] in refused.stderr.splitlines()[0],
              "%s %s: %d %r %r" % (name, " ".join(args), refused.returncode, refused.stdout[:80],
                                   refused.stderr[:200]))

# Every subcommand answers --help with its own usage, wherever the option
# stands: "usage: <program> <subcommand>" on standard output, nothing on
# standard error, status 0. Empty rows are the program itself.
subcommands = {
    "VoltaroMac": [[], ["--low-power-helper"], ["-platform", "offscreen"]],
    "VoltaroMacWidget": [[]],
    "voltaro-probe": [[name] for name in ["accessories", "battery", "desktop-devices", "glyph", "history", "pairing-link",
                                          "panel-window", "paths", "status", "symbols", "tray-icon", "ui",
                                          "widget"]]
    + [["glyph", "--out", "x.png"], ["ui", "--scene"], ["widget", "--sample"], ["status", "--json"],
       ["history", "--csv"]],
    "voltaro-phone": [[name] for name in ["service-uuid", "seal", "open", "report", "offer", "decode", "read",
                                          "send-report", "send-offer", "watch"]]
    + [["report", "--version", "2"], ["seal", "--link"]],
    "voltaro-hub-loopback": [[], ["--link", "x"]],
    "voltaro-powertool": [["-g"], ["-a", "lowpowermode", "1"]],
}

for name, rows in subcommands.items():
    if name not in programs:
        continue
    for row in rows:
        # The subcommand's name is the row's first word unless it is an option.
        named = " ".join([name] + ([row[0]] if row and not row[0].startswith("-") else []))
        if row[:1] == ["--low-power-helper"]:
            named = "VoltaroMac --low-power-helper"
        for option in ["--help", "-h"]:
            helped = run(name, *row, option)
            check(helped.returncode == 0 and helped.stdout.lower().startswith("usage: " + named.lower())
                  and helped.stderr == "",
                  "%s %s: %d %r %r" % (name, " ".join(row + [option]), helped.returncode, helped.stdout[:80],
                                       helped.stderr[:200]))

# The table above knows every subcommand the probe lists.
if "voltaro-probe" in programs:
    listing = run("voltaro-probe", "--help").stdout.split("commands:\n", 1)[-1]
    listed = sorted(line.split()[0] for line in listing.splitlines() if line.strip())
    known = sorted({row[0] for row in subcommands["voltaro-probe"]})
    check(listed == known, "voltaro-probe lists %s, the table knows %s" % (listed, known))
    asked = run("voltaro-probe", "help", "glyph")
    check(asked.returncode == 0 and asked.stdout == run("voltaro-probe", "glyph", "--help").stdout,
          "voltaro-probe help glyph: %d %r" % (asked.returncode, asked.stdout[:80]))

# VoltaroMac must not start on a bad argument: no hub socket, no log of a start.
if "VoltaroMac" in programs:
    refused = run("VoltaroMac", "--bogus")
    check(not os.listdir(runtime), "VoltaroMac --bogus started: %s" % os.listdir(runtime))
    check("] Started" not in refused.stderr, "VoltaroMac --bogus logged a start: %r" % refused.stderr)

for failure in failures:
    print("FAIL " + failure, file=sys.stderr)
if failures:
    sys.exit(1)
print("command lines: ok (%d programs)" % len(programs))
