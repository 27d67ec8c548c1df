#!/usr/bin/python3
"""The two accessory tools against python3-dbusmock's bluez5 and upower
templates on a private system bus, and voltaro-probe reading through them.

Usage: accessory_tools_test.py <tools folder> <voltaro-probe>
"""

import json
import os
import plistlib
import subprocess
import sys
import unittest

import dbus
import dbusmock

TOOLS = None
PROBE = None
MOCK_IFACE = 'org.freedesktop.DBus.Mock'


def run(argv, env=None):
    return subprocess.run(argv, capture_output=True, timeout=30, env=env)


class AccessoryToolsTest(dbusmock.DBusTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_system_bus()
        cls.dbus_con = cls.get_dbus(system_bus=True)

    def setUp(self):
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.terminate()
            server.wait()

    def start_bluez(self):
        server, obj = self.spawn_server_template('bluez5', {}, stdout=subprocess.DEVNULL)
        self.servers.append(server)
        bluez = dbus.Interface(obj, 'org.bluez.Mock')
        bluez.AddAdapter('hci0', 'desk')
        return bluez

    def add_device(self, bluez, address, name, connected=True, paired=True, props=None, battery=None):
        path = bluez.AddDevice('hci0', address, name)
        if paired:
            bluez.PairDevice('hci0', address, dbus.UInt32(0))
        if connected:
            bluez.ConnectDevice('hci0', address)
        device = dbus.Interface(self.dbus_con.get_object('org.bluez', path), MOCK_IFACE)
        # The template has no Class, Appearance or Modalias setter and no
        # Battery1 interface: add them here.
        if props:
            device.UpdateProperties('org.bluez.Device1', props)
        if battery is not None:
            device.AddProperties('org.bluez.Battery1', {'Percentage': dbus.Byte(battery)})
        return path

    def start_upower(self):
        server, obj = self.spawn_server_template('upower', {}, stdout=subprocess.DEVNULL)
        self.servers.append(server)
        return dbus.Interface(obj, MOCK_IFACE)

    def add_peripheral(self, upower, device_name, model, percentage, upower_type, state=2):
        path = upower.AddDischargingBattery(device_name, model, percentage, 3600)
        upower.SetDeviceProperties(path, {
            'PowerSupply': dbus.Boolean(False, variant_level=1),
            'Type': dbus.UInt32(upower_type, variant_level=1),
            'State': dbus.UInt32(state, variant_level=1),
        })
        # The template's batteries have no NativePath: add one as UPower gives Bluetooth devices.
        device = dbus.Interface(self.dbus_con.get_object('org.freedesktop.UPower', path), MOCK_IFACE)
        device.AddProperty('org.freedesktop.UPower.Device', 'NativePath', '/org/bluez/hci0/dev_' + device_name)
        return path

    def profiler(self):
        result = run([os.path.join(TOOLS, 'voltaro-bt-profiler'), 'SPBluetoothDataType', '-json'])
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def listing(self):
        result = run([os.path.join(TOOLS, 'voltaro-power-listing'), '-g', 'accps', '-xml'])
        self.assertEqual(result.returncode, 0, result.stderr)
        pieces = result.stdout.split(b'</plist>')
        self.assertEqual(pieces[-1].strip(), b'')
        return [plistlib.loads(piece.lstrip() + b'</plist>') for piece in pieces[:-1]]

    def test_profiler_reports_connected_and_paired_devices(self):
        bluez = self.start_bluez()
        self.add_device(bluez, 'AC:90:85:4E:21:0B', 'Jordan’s AirPods Pro',
                        props={'Class': dbus.UInt32(0x240418), 'Modalias': 'bluetooth:v004Cp2014d0100'},
                        battery=72)
        self.add_device(bluez, '9C:58:84:0A:3E:71', 'Desk Keyboard',
                        props={'Class': dbus.UInt32(0x002540)}, battery=85)
        self.add_device(bluez, 'F4:D4:88:63:0C:12', 'Desk Mouse',
                        props={'Appearance': dbus.UInt16(0x03C2)})
        self.add_device(bluez, '44:16:22:D3:90:5A', 'Old Gamepad', connected=False,
                        props={'Class': dbus.UInt32(0x002508)}, battery=15)
        self.add_device(bluez, '00:1A:7D:DA:71:13', 'Stranger', connected=False, paired=False)

        report = self.profiler()
        controllers = report['SPBluetoothDataType']
        self.assertEqual(len(controllers), 1)
        connected = {name: props for entry in controllers[0]['device_connected'] for name, props in entry.items()}
        self.assertEqual(connected['Jordan’s AirPods Pro'], {
            'device_address': 'AC:90:85:4E:21:0B', 'device_minorType': 'Headphones',
            'device_vendorID': '0x004C', 'device_batteryLevelMain': '72%'})
        self.assertEqual(connected['Desk Keyboard']['device_minorType'], 'Keyboard')
        self.assertEqual(connected['Desk Keyboard']['device_batteryLevelMain'], '85%')
        self.assertEqual(connected['Desk Mouse']['device_minorType'], 'Mouse')
        self.assertNotIn('device_batteryLevelMain', connected['Desk Mouse'])
        not_connected = [name for entry in controllers[0]['device_not_connected'] for name in entry]
        self.assertEqual(not_connected, ['Old Gamepad'])

    def test_profiler_fails_without_bluez(self):
        result = run([os.path.join(TOOLS, 'voltaro-bt-profiler'), 'SPBluetoothDataType', '-json'])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b'')
        result = run([os.path.join(TOOLS, 'voltaro-bt-profiler'), 'SPUSBDataType', '-json'])
        self.assertEqual(result.returncode, 2)

    def test_listing_holds_peripheral_batteries_only(self):
        upower = self.start_upower()
        upower.AddDischargingBattery('BAT0', 'Laptop Battery', 55.0, 7200)  # the computer's own
        upower.AddAC('AC', 'Mains')
        self.add_peripheral(upower, 'buds', 'Jordan’s AirPods Pro', 66.4, 19)
        self.add_peripheral(upower, 'mouse', 'Desk Mouse', 39.5, 5, state=1)

        sources = self.listing()
        self.assertEqual([s['Name'] for s in sources], ['Jordan’s AirPods Pro', 'Desk Mouse'])
        for source in sources:
            self.assertEqual(source['Type'], 'Accessory Source')
            self.assertEqual(source['Max Capacity'], 100)
            self.assertIs(source['Is Present'], True)
        self.assertEqual(sources[0]['Current Capacity'], 66)
        self.assertEqual(sources[1]['Current Capacity'], 40)
        self.assertIs(sources[1]['Is Charging'], True)
        self.assertEqual(sources[0]['Transport Type'], 'Bluetooth')

    def test_probe_reads_through_both_tools(self):
        bluez = self.start_bluez()
        upower = self.start_upower()
        self.add_device(bluez, 'AC:90:85:4E:21:0B', ' Jordan’s AirPods Pro ',
                        props={'Class': dbus.UInt32(0x240418)})
        self.add_device(bluez, '9C:58:84:0A:3E:71', 'Keyboard 10', props={'Class': dbus.UInt32(0x002540)}, battery=85)
        self.add_device(bluez, '9C:58:84:0A:3E:72', 'Keyboard 2', props={'Class': dbus.UInt32(0x002540)}, battery=101)
        self.add_peripheral(upower, 'buds', "jordan's airpods pro", 66.0, 19)

        env = dict(os.environ, VOLTARO_TOOLS_DIR=TOOLS)
        result = run([PROBE, 'accessories', '--json'], env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        listing = json.loads(result.stdout)
        self.assertIsInstance(listing['updatedAt'], (int, float))
        self.assertEqual(listing['accessories'], [
            {'name': 'Jordan’s AirPods Pro', 'kind': 1, 'level': 66},
            {'name': 'Keyboard 2', 'kind': 3, 'level': 100},
            {'name': 'Keyboard 10', 'kind': 3, 'level': 85},
        ])

        # Tools that are not there: no result.
        env = dict(os.environ, VOLTARO_TOOLS_DIR='/nonexistent')
        result = run([PROBE, 'accessories', '--json'], env=env)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.strip(), b'null')
        self.assertIn(b"Couldn't run /usr/sbin/system_profiler", result.stderr)


if __name__ == '__main__':
    TOOLS, PROBE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
