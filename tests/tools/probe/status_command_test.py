#!/usr/bin/python3
"""voltaro-probe status as a process: fixture stores under a temporary
XDG_DATA_HOME, a fixture sysfs tree, and --follow against a store that is
rewritten while it runs.

Usage: status_command_test.py <voltaro-probe> <group identifier> <source folder>
"""

import json
import os
import re
import shlex
import socket
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

PROBE = None
GROUP = None
SOURCE = None


def fixture(name):
    return os.path.join(SOURCE, 'tests/tools/probe/fixtures', name)


class Store:
    """A temporary data home whose group folder holds fixture documents."""

    def __init__(self, snapshot=None, settings=None, data_home=''):
        # data_home: a path under the temporary folder that isn't made, as on
        # an account where nothing has written a data folder yet.
        self.root = tempfile.mkdtemp(prefix='voltaro-status-')
        self.home = os.path.join(self.root, data_home)
        self.folder = os.path.join(self.home, GROUP)
        if snapshot or settings:
            os.makedirs(self.folder)
        if snapshot:
            shutil.copy(fixture(snapshot), os.path.join(self.folder, 'Snapshot.json'))
        if settings:
            shutil.copy(fixture(settings), os.path.join(self.folder, 'Settings.json'))

    def env(self, machine='energy-discharging'):
        env = dict(os.environ)
        env['XDG_DATA_HOME'] = self.home
        env['VOLTARO_SYSFS_ROOT'] = os.path.join(SOURCE, 'tests/linux/power/fixtures', machine)
        return env

    def rewrite_snapshot(self, name):
        # As the application saves: a temporary file renamed over the document.
        os.makedirs(self.folder, exist_ok=True)
        temporary = os.path.join(self.folder, '.Snapshot.json.tmp')
        shutil.copy(fixture(name), temporary)
        os.rename(temporary, os.path.join(self.folder, 'Snapshot.json'))

    def remove(self):
        shutil.rmtree(self.root)


class Follower:
    """A running --follow whose output lines are collected with their times."""

    def __init__(self, store, *options):
        self.process = subprocess.Popen([PROBE, 'status', '--follow', *options], env=store.env(),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic(), line))

    def next_line(self, timeout=5):
        return self.lines.get(timeout=timeout)

    def lines_within(self, seconds):
        got = []
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return got
            try:
                got.append(self.lines.get(timeout=left))
            except queue.Empty:
                return got

    def voluntary_switches(self):
        with open(f'/proc/{self.process.pid}/status') as status:
            for line in status:
                if line.startswith('voluntary_ctxt_switches'):
                    return int(line.split()[1])
        return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()

    def end(self, signum):
        self.process.send_signal(signum)
        return self.process.wait(timeout=5)


def computer_name():
    """What the probe calls this computer: PRETTY_HOSTNAME, else the host name."""
    try:
        with open('/etc/machine-info') as f:
            for line in f:
                if line.startswith('PRETTY_HOSTNAME='):
                    pretty = ''.join(shlex.split(line[len('PRETTY_HOSTNAME='):]))
                    if pretty:
                        return pretty
    except OSError:
        pass
    return socket.gethostname()


OTHER_SYSTEMS_NAMES = re.compile(r'\b(Mac|iPhone|iPad|Apple Watch)\b')


class StatusCommandTest(unittest.TestCase):
    def run_probe(self, store, *options, machine='energy-discharging'):
        result = subprocess.run([PROBE, 'status', *options], env=store.env(machine), capture_output=True, text=True,
                                timeout=30)
        # Whatever it prints, it never names the other system's devices.
        without_this_computer = result.stdout.replace(computer_name(), 'this computer')
        self.assertIsNone(OTHER_SYSTEMS_NAMES.search(without_this_computer), result.stdout)
        return result

    def store(self, snapshot=None, settings=None, data_home=''):
        store = Store(snapshot, settings, data_home)
        self.addCleanup(store.remove)
        return store

    def test_lines_from_the_store_and_this_computer(self):
        result = self.run_probe(self.store('family-snapshot.json', 'hiding-settings.json'))
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 4, result.stdout)
        # The fixture's readings are months old by now.
        self.assertRegex(lines[0], r'^Phone 42% · On battery · Updated \d+ days ago \(stale\)$')
        self.assertEqual(lines[1], computer_name() + ' 60% · On battery · Updated just now')
        self.assertEqual(lines[2], 'K&R Keyboard 12% (stale)')
        self.assertEqual(lines[3], 'Sam’s AirPods Pro 75% · Left 80% · Right 75% (stale)')

    def test_empty_store(self):
        result = self.run_probe(self.store(), machine='ups-desktop')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout,
                         'Phone – · No reading yet\nWatch – · No reading yet\n' + computer_name() + ' – · No battery\n')

    def test_damaged_store_is_one_error_line_and_exit_1(self):
        for snapshot, settings, reason in [
                ('truncated-snapshot.json', None, 'Snapshot.json: it isn\'t valid JSON'),
                ('family-snapshot.json', 'unknown-device-settings.json',
                 'Settings.json: it isn\'t a document Voltaro wrote')]:
            with self.subTest(snapshot=snapshot, settings=settings):
                store = self.store(snapshot, settings)
                for options in [(), ('--json',), ('--waybar',)]:
                    result = self.run_probe(store, *options)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, '')
                    self.assertEqual(result.stderr,
                                     f'voltaro-probe: Couldn\'t read {store.folder}/{reason}\n')

    def test_a_pipe_in_place_of_a_document_is_an_error_not_a_wait(self):
        for name in ['Snapshot.json', 'Settings.json']:
            with self.subTest(name=name):
                store = self.store('family-snapshot.json')
                path = os.path.join(store.folder, name)
                if os.path.exists(path):
                    os.remove(path)
                os.mkfifo(path)
                result = subprocess.run([PROBE, 'status'], env=store.env(), capture_output=True, text=True, timeout=5)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, '')
                self.assertEqual(result.stderr, f'voltaro-probe: Couldn\'t read {path}: Not a regular file\n')

    def test_json_and_waybar(self):
        store = self.store('family-snapshot.json')
        document = json.loads(self.run_probe(store, '--json').stdout)
        self.assertEqual([d['device'] for d in document['devices']], ['iphone', 'ipad', 'watch', 'mac'])
        self.assertEqual([d['name'] for d in document['devices']], ['Phone', 'Tablet', 'Watch', computer_name()])
        self.assertEqual(document['devices'][0]['updatedAt'], 1778307010)
        self.assertAlmostEqual(document['now'], time.time(), delta=60)
        waybar = json.loads(self.run_probe(store, '--waybar', machine='charge-charging').stdout)
        # Every other battery is stale, so the computer stands alone.
        self.assertEqual((waybar['text'], waybar['class'], waybar['percentage']), ('75%', 'charging', 75))
        self.assertEqual(len(waybar['tooltip'].split('\n')), 7)

    def test_bad_options(self):
        store = self.store()
        for options in [('--yaml',), ('--json', '--waybar'), ('--follow', '--follow')]:
            with self.subTest(options=options):
                self.assertEqual(self.run_probe(store, *options).returncode, 2)

    def test_follow_prints_at_most_once_a_second_and_idles(self):
        store = self.store('family-snapshot.json')
        follower = Follower(store, '--json')
        self.addCleanup(follower.close)
        follower.next_line()
        time.sleep(1.1)  # past the first print's second

        store.rewrite_snapshot('family-snapshot.json')
        time.sleep(0.3)
        store.rewrite_snapshot('family-snapshot.json')
        prints = [follower.next_line(), follower.next_line()]
        self.assertGreaterEqual(prints[1][0] - prints[0][0], 0.9)

        # Then nothing more, and between changes the process does not wake at all
        # (once it is back in its wait after the last print).
        time.sleep(0.2)
        before = follower.voluntary_switches()
        self.assertEqual(follower.lines_within(1), [])
        self.assertEqual(follower.voluntary_switches(), before)

        self.assertEqual(follower.end(signal.SIGTERM), 0)
        # Nothing went wrong (a machine without udev only says so).
        errors = [line for line in follower.process.stderr.read().splitlines() if 'Couldn\'t reach udev' not in line]
        self.assertEqual(errors, [])

    def test_follow_ends_on_interrupt_and_on_a_closed_reader(self):
        store = self.store('family-snapshot.json')
        follower = Follower(store, '--waybar')
        self.addCleanup(follower.close)
        follower.next_line()
        self.assertEqual(follower.end(signal.SIGINT), 0)

        # The status bar went away: the next print finds the pipe closed.
        process = subprocess.Popen([PROBE, 'status', '--follow'], env=store.env(), stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        process.stdout.readline()
        process.stdout.close()
        store.rewrite_snapshot('family-snapshot.json')
        self.assertEqual(process.wait(timeout=5), 0)

    def test_follow_started_before_the_data_folder_exists_waits_for_it(self):
        store = self.store(data_home='local/share')
        follower = Follower(store, '--json')
        self.addCleanup(follower.close)
        first = json.loads(follower.next_line()[1])
        self.assertEqual([d.get('updatedAt') for d in first['devices'] if d['device'] == 'iphone'], [None])

        store.rewrite_snapshot('family-snapshot.json')
        later = json.loads(follower.next_line()[1])
        self.assertEqual([d['updatedAt'] for d in later['devices'] if d['device'] == 'iphone'], [1778307010])
        self.assertEqual(follower.end(signal.SIGTERM), 0)
        errors = [line for line in follower.process.stderr.read().splitlines() if 'Couldn\'t reach udev' not in line]
        self.assertEqual(errors, [])

    def test_follow_reports_a_damaged_store_and_recovers(self):
        store = self.store('family-snapshot.json')
        follower = Follower(store, '--waybar')
        self.addCleanup(follower.close)
        follower.next_line()
        store.rewrite_snapshot('truncated-snapshot.json')
        self.assertIn('isn\'t valid JSON', follower.process.stderr.readline())
        store.rewrite_snapshot('family-snapshot.json')
        self.assertIn('"class"', follower.next_line()[1])
        self.assertEqual(follower.end(signal.SIGTERM), 0)


if __name__ == '__main__':
    PROBE, GROUP, SOURCE = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
