#!/usr/bin/python3
"""An installation from the build tree, staged with DESTDIR and installed under
another --prefix: exactly the expected files, all under the one prefix; the
paths compiled into the programs, the units and the desktop entries name files
of that installation; the entries pass desktop-file-validate.
    install_check.py CMAKE BUILD_DIR PREFIX EXPECTED_LIST [DESKTOP_FILE_VALIDATE]
"""
import atexit
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

cmake, build, prefix, expected_list = sys.argv[1:5]
validator = sys.argv[5] if len(sys.argv) > 5 else None
with open(expected_list) as lines:
    expected = {line.strip() for line in lines if line.strip()}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def installed_files(root):
    found = set()
    for folder, _, files in os.walk(root):
        found.update(os.path.relpath(os.path.join(folder, name), root) for name in files)
    return found


def install(env_extra, args):
    env = dict(os.environ, **env_extra)
    return subprocess.run([cmake, "--install", build, *args], env=env, capture_output=True, text=True, timeout=120)


def key_values(path, section):
    """The keys of one [section] of a desktop entry or unit file."""
    values, current = {}, None
    with open(path) as lines:
        for line in lines:
            line = line.strip()
            if line.startswith("["):
                current = line
            elif current == section and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                values[key.strip()] = value.strip()
    return values


def is_program(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


work = tempfile.mkdtemp(prefix="voltaro-install-")
atexit.register(shutil.rmtree, work, ignore_errors=True)
stage = os.path.join(work, "stage")
staged_root = stage + prefix
# Another prefix at install time, staged too so that a destination outside the
# prefix lands in the stage and not on this machine.
other_stage = os.path.join(work, "other")
other_prefix = "/opt/voltaro-elsewhere"

# The same files in the same places below either prefix; only the second, whose
# programs would look under the configured prefix, warns.
cases = [
    ("DESTDIR", stage, [], staged_root, False),
    ("--prefix", other_stage, ["--prefix", other_prefix], other_stage + other_prefix, True),
]
for name, top, args, root, warns in cases:
    result = install({"DESTDIR": top}, args)
    if not check(result.returncode == 0, "%s: cmake --install failed: %s" % (name, result.stderr[-2000:])):
        continue
    check(("CMake Warning" in result.stderr) == warns,
          "%s: %s the prefix warning: %r" % (name, "expected" if warns else "unexpected", result.stderr[-600:]))
    found = installed_files(root)
    check(found == expected, "%s: missing %s, unexpected %s" % (name, sorted(expected - found), sorted(found - expected)))
    outside = installed_files(top) - {os.path.relpath(os.path.join(root, f), top) for f in found}
    check(not outside, "%s: installed outside the prefix: %s" % (name, sorted(outside)))

# What the installed programs look for, as compiled into them.
probe = os.path.join(staged_root, "bin", "voltaro-probe")
shown = subprocess.run([probe, "paths"], capture_output=True, text=True, timeout=30) if is_program(probe) else None
if check(shown is not None and shown.returncode == 0, "voltaro-probe paths did not run: %r" % shown):
    paths = dict(line.split(" ", 1) for line in shown.stdout.splitlines())
    unit_dir = os.path.join(prefix, "lib/systemd/system")
    check(paths.get("prefix") == prefix, "compiled-in prefix %r, configured %r" % (paths.get("prefix"), prefix))
    for key in ["application", "power-tool", "helper-executable"]:
        path = paths.get(key, "")
        check(path.startswith(prefix + "/") and is_program(stage + path),
              "%s %r is not an installed program under %s" % (key, path, prefix))
    check(paths.get("helper-executable") == paths.get("application"), "the helper is not the application: %r" % paths)
    socket_unit = os.path.join(unit_dir, paths.get("helper-unit", "?"))
    if check(os.path.isfile(stage + socket_unit), "helper unit %s is not installed" % socket_unit):
        socket = key_values(stage + socket_unit, "[Socket]")
        check(socket.get("ListenSequentialPacket") == paths.get("helper-socket"),
              "the socket unit listens on %r, the programs use %r" % (socket, paths.get("helper-socket")))
        service_unit = socket_unit.removesuffix(".socket") + ".service"
        service = key_values(stage + service_unit, "[Service]") if os.path.isfile(stage + service_unit) else {}
        check(shlex.split(service.get("ExecStart", "")) == [paths.get("application"), "--low-power-helper"],
              "%s starts %r" % (service_unit, service.get("ExecStart")))

# Each desktop entry: valid, starting an installed program, with an installed icon.
applications = os.path.join(staged_root, "share", "applications")
entries = sorted(os.listdir(applications)) if os.path.isdir(applications) else []
for entry in entries:
    path = os.path.join(applications, entry)
    if validator:
        validated = subprocess.run([validator, path], capture_output=True, text=True, timeout=30)
        check(validated.returncode == 0 and not validated.stdout.strip(),
              "%s: desktop-file-validate: %s" % (entry, validated.stdout + validated.stderr))
    values = key_values(path, "[Desktop Entry]")
    command = shlex.split(values.get("Exec", ""))
    check(command and command[0].startswith(prefix + "/") and is_program(stage + command[0]),
          "%s: Exec %r is not an installed program" % (entry, values.get("Exec")))
    icon = os.path.join(staged_root, "share/icons/hicolor/scalable/apps", values.get("Icon", "?") + ".svg")
    if check(os.path.isfile(icon), "%s: icon %r is not installed" % (entry, values.get("Icon"))):
        try:
            check(ElementTree.parse(icon).getroot().tag == "{http://www.w3.org/2000/svg}svg", "%s is no SVG" % icon)
        except ElementTree.ParseError as error:
            check(False, "%s: %s" % (icon, error))

for failure in failures:
    print("FAIL " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
