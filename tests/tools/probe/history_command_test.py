#!/usr/bin/python3
"""voltaro-probe history as a process, against a small history written under a
temporary XDG_DATA_HOME where the application keeps it.

Usage: history_command_test.py <voltaro-probe> <bundle identifier>
"""

import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

PROBE = None
BUNDLE = None
UNIX_TO_2001 = 978307200


class HistoryCommandTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix='voltaro-history-')
        home = self.work.name
        runtime = os.path.join(home, 'run')
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, 'data'),
                        XDG_CONFIG_HOME=os.path.join(home, 'config'), XDG_RUNTIME_DIR=runtime)
        for name in ['QT_QPA_PLATFORM', 'QT_LOGGING_RULES']:
            self.env.pop(name, None)
        if 'LSAN_OPTIONS' in self.env:
            self.env['LSAN_OPTIONS'] += ':print_suppressions=0'
        now = int(time.time())
        # Whole Unix seconds, minutes ago.
        self.phone = [(now - 180 * 60, 80, False), (now - 120 * 60, 75, False), (now - 30 * 60, 70, True)]
        self.computer = [(now - 3 * 86400, 90, False), (now - 60 * 60, 50, True)]

    def tearDown(self):
        self.work.cleanup()

    def write_history(self):
        def points(series):
            return [{'date': t - UNIX_TO_2001, 'level': level, 'onPower': on} for t, level, on in series]
        folder = os.path.join(self.env['XDG_DATA_HOME'], BUNDLE)
        os.makedirs(folder)
        # A key that names no device is left out, as the application does.
        document = {'iphone': points(self.phone), 'mac': points(self.computer), 'toaster': []}
        with open(os.path.join(folder, 'BatteryHistory.json'), 'w') as file:
            json.dump(document, file)

    def probe(self, *args):
        return subprocess.run([PROBE, 'history', *args], env=self.env, capture_output=True, timeout=60)

    def json_of(self, *args):
        result = self.probe('--json', *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    @staticmethod
    def expected_points(series):
        return [{'time': t, 'level': level, 'state': 'onPower' if on else 'onBattery'} for t, level, on in series]

    def test_json_lists_every_device_with_its_points(self):
        self.write_history()
        devices = self.json_of()['devices']
        self.assertEqual([d['device'] for d in devices], ['iphone', 'mac'])
        self.assertEqual(devices[0]['name'], 'Phone')
        self.assertTrue(devices[1]['name'])
        self.assertEqual(devices[0]['points'], self.expected_points(self.phone))
        self.assertEqual(devices[1]['points'], self.expected_points(self.computer))

    def test_device_and_since_narrow_it_down(self):
        self.write_history()
        for name in ['phone', 'PHONE', 'iphone']:
            with self.subTest(name=name):
                self.assertEqual([d['device'] for d in self.json_of('--device', name)['devices']], ['iphone'])
        self.assertEqual([d['device'] for d in self.json_of('--device', 'computer')['devices']], ['mac'])
        self.assertEqual(self.json_of('--device', 'watch')['devices'], [])
        recent = self.json_of('--since', '150m')['devices']
        self.assertEqual(recent[0]['points'], self.expected_points(self.phone[1:]))
        self.assertEqual(recent[1]['points'], self.expected_points(self.computer[1:]))
        self.assertEqual([d['device'] for d in self.json_of('--since', '2d')['devices']], ['iphone', 'mac'])

    def test_csv_has_a_header_and_a_row_per_point(self):
        self.write_history()
        result = self.probe('--csv')
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = list(csv.reader(io.StringIO(result.stdout.decode())))
        self.assertEqual(rows[0], ['device', 'time', 'level', 'state'])
        expected = [['iphone', str(t), str(level), 'onPower' if on else 'onBattery'] for t, level, on in self.phone]
        expected += [['mac', str(t), str(level), 'onPower' if on else 'onBattery'] for t, level, on in self.computer]
        self.assertEqual(rows[1:], expected)

    def test_lines_name_each_device_and_its_points(self):
        self.write_history()
        result = self.probe('--device', 'phone')
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(lines[0], 'Phone (iphone), 3 points')
        self.assertEqual(lines[3], '%d 70%% on power' % self.phone[2][0])

    def test_without_a_history_there_are_no_devices(self):
        self.assertEqual(self.json_of()['devices'], [])
        result = self.probe('--png', os.path.join(self.work.name, 'none.png'))
        self.assertEqual(result.returncode, 1)

    def test_png_draws_the_chart_silently(self):
        self.write_history()
        for appearance in ['light', 'dark']:
            with self.subTest(appearance=appearance):
                out = os.path.join(self.work.name, appearance + '.png')
                result = self.probe('--png', out, '--device', 'phone', '--appearance', appearance)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, b'')
                self.assertEqual(result.stderr, b'')
                with open(out, 'rb') as file:
                    self.assertEqual(file.read(8), b'\x89PNG\r\n\x1a\n')

    def test_bad_usage(self):
        self.write_history()
        for args in [['--since', 'soon'], ['--device', 'toaster'], ['--json', '--csv'], ['--appearance', 'dark'],
                     ['--png', 'x.png', '--json'], ['--bogus'], ['--since']]:
            with self.subTest(args=args):
                result = self.probe(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b'')
                self.assertIn(b'usage: voltaro-probe history', result.stderr)


if __name__ == '__main__':
    PROBE, BUNDLE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
