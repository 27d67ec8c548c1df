#!/usr/bin/python3
"""voltaro-probe's drawing commands as processes: each writes its PNG file and
nothing else, neither on standard output (which carries only what was asked
for) nor on standard error (no Qt warning). The settings scenes read a
pairing from a file keychain made here.

Usage: render_output_test.py <voltaro-probe> <bundle identifier>
"""

import base64
import json
import os
import subprocess
import sys
import tempfile
import unittest

PROBE = None
BUNDLE = None


class RenderOutputTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix='voltaro-render-')
        home = self.work.name
        runtime = os.path.join(home, 'run')
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, 'data'),
                        XDG_CONFIG_HOME=os.path.join(home, 'config'), XDG_RUNTIME_DIR=runtime,
                        DBUS_SESSION_BUS_ADDRESS='unix:path=' + os.path.join(home, 'no-bus'))
        for name in ['QT_QPA_PLATFORM', 'QT_LOGGING_RULES', 'VOLTARO_SYSFS_ROOT']:
            self.env.pop(name, None)
        # Under the sanitizer build, LeakSanitizer's list of the suppressions it
        # used is its own report, not the probe's output.
        if 'LSAN_OPTIONS' in self.env:
            self.env['LSAN_OPTIONS'] += ':print_suppressions=0'
        self.write_pairing()

    def tearDown(self):
        self.work.cleanup()

    def write_pairing(self):
        """A pairing in the file keychain, where the application would keep it."""
        folder = os.path.join(self.env['XDG_DATA_HOME'], BUNDLE, 'Keychain')
        os.makedirs(folder, mode=0o700)
        pairing = json.dumps({'secret': base64.b64encode(bytes(range(32))).decode(), 'macName': 'Test'})
        items = {'items': [{'class': 'genericPassword', 'service': BUNDLE, 'account': 'pairing',
                            'data': base64.b64encode(pairing.encode()).decode()}]}
        for name, document in [('Location.json', {'store': 'file'}), ('items.json', items)]:
            with open(os.path.join(folder, name), 'w') as file:
                json.dump(document, file)
            os.chmod(os.path.join(folder, name), 0o600)

    def probe(self, *args):
        return subprocess.run([PROBE, *args], env=self.env, capture_output=True, text=True, timeout=60)

    def assert_draws_silently(self, args, out):
        result = self.probe(*args)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, '')
        self.assertEqual(result.stderr, '')
        with open(out, 'rb') as file:
            self.assertEqual(file.read(8), b'\x89PNG\r\n\x1a\n')
        os.remove(out)

    def test_every_ui_scene_writes_only_its_file(self):
        listed = self.probe('ui', '--list')
        self.assertEqual(listed.returncode, 0, listed.stderr)
        scenes = listed.stdout.split()
        self.assertIn('settings', scenes)
        for scene in scenes:
            for appearance in ['light', 'dark']:
                with self.subTest(scene=scene, appearance=appearance):
                    out = os.path.join(self.work.name, '%s-%s.png' % (scene, appearance))
                    self.assert_draws_silently(['ui', '--scene', scene, '--appearance', appearance, '--out', out], out)

    def test_the_other_drawings_write_only_their_files(self):
        out = os.path.join(self.work.name, 'out.png')
        widgets = [['widget', '--family', family, '--sample', '--out', out] for family in ['small', 'medium', 'large']]
        for args in widgets + [['glyph', '--level', '50', '--out', out], ['glyph', '--sheet', out],
                               ['symbols', '--out', out], ['tray-icon', '--sheet', out],
                               ['panel-window', '--appearance', 'dark', '--out', out]]:
            with self.subTest(args=' '.join(args[:3])):
                self.assert_draws_silently(args, out)

    def test_the_widget_prints_its_cells_when_asked(self):
        out = os.path.join(self.work.name, 'widget.png')
        result = self.probe('widget', '--family', 'small', '--sample', '--cells', '--out', out)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertTrue(lines)
        for line in lines:
            x, y, width, height = (float(word) for word in line.split()[:4])
            self.assertTrue(width > 0 and height > 0, line)


if __name__ == '__main__':
    PROBE, BUNDLE = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1])
