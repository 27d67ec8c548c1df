#!/usr/bin/python3
"""voltaro-probe accessories reading BlueZ and UPower in process, against
python3-dbusmock's bluez5 and upower templates on a private system bus.

Usage: accessory_source_test.py <voltaro-probe>
"""

import json
import subprocess
import sys
import unittest

import dbus
import dbusmock

PROBE = None
MOCK_IFACE = 'org.freedesktop.DBus.Mock'


class AccessorySourceTest(dbusmock.DBusTestCase):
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

    def add_device(self, bluez, address, name, connected=True, props=None, battery=None):
        path = bluez.AddDevice('hci0', address, name)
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

    def add_peripheral(self, upower, device_name, model, percentage, upower_type, native_path=None):
        path = upower.AddDischargingBattery(device_name, model, percentage, 3600)
        upower.SetDeviceProperties(path, {
            'PowerSupply': dbus.Boolean(False, variant_level=1),
            'Type': dbus.UInt32(upower_type, variant_level=1),
        })
        if native_path:
            device = dbus.Interface(self.dbus_con.get_object('org.freedesktop.UPower', path), MOCK_IFACE)
            device.AddProperty('org.freedesktop.UPower.Device', 'NativePath', native_path)
        return path

    def probe(self):
        result = subprocess.run([PROBE, 'accessories', '--json'], capture_output=True, timeout=60)
        return result.returncode, json.loads(result.stdout), result.stderr

    def test_reads_bluez_completed_from_upower(self):
        bluez = self.start_bluez()
        upower = self.start_upower()
        upower.AddDischargingBattery('BAT0', 'Laptop Battery', 55.0, 7200)  # the computer's own
        upower.AddAC('AC', 'Mains')
        self.add_device(bluez, 'AC:90:85:4E:21:0B', ' Jordan’s AirPods Pro ',
                        props={'Class': dbus.UInt32(0x240418), 'Modalias': 'bluetooth:v004Cp2014d0100'})
        self.add_device(bluez, '9C:58:84:0A:3E:71', 'Keyboard 10', props={'Class': dbus.UInt32(0x002540)}, battery=85)
        self.add_device(bluez, '9C:58:84:0A:3E:72', 'Keyboard 2', props={'Class': dbus.UInt32(0x002540)}, battery=101)
        self.add_device(bluez, 'F4:D4:88:63:0C:12', 'Desk Mouse', props={'Appearance': dbus.UInt16(0x03C2)})
        self.add_device(bluez, '44:16:22:D3:90:5A', 'Old Gamepad', connected=False,
                        props={'Class': dbus.UInt32(0x002508)}, battery=15)
        self.add_peripheral(upower, 'buds', "jordan's airpods pro", 66.4, 19)
        # Another model name, but UPower's native path names the mouse's address.
        self.add_peripheral(upower, 'mouse', 'MX 3', 39.5, 5, '/org/bluez/hci0/dev_F4_D4_88_63_0C_12')

        code, listing, stderr = self.probe()
        self.assertEqual(code, 0, stderr)
        self.assertIsInstance(listing['updatedAt'], (int, float))
        self.assertEqual(listing['accessories'], [
            {'name': 'Desk Mouse', 'kind': 4, 'level': 40},
            {'name': 'Jordan’s AirPods Pro', 'kind': 1, 'level': 66},
            {'name': 'Keyboard 2', 'kind': 3, 'level': 100},
            {'name': 'Keyboard 10', 'kind': 3, 'level': 85},
        ])

    def test_bluetooth_levels_alone_without_upower(self):
        bluez = self.start_bluez()
        self.add_device(bluez, '9C:58:84:0A:3E:71', 'Desk Keyboard', props={'Class': dbus.UInt32(0x002540)}, battery=7)
        self.add_device(bluez, 'F4:D4:88:63:0C:12', 'Desk Mouse', props={'Appearance': dbus.UInt16(0x03C2)})
        code, listing, stderr = self.probe()
        self.assertEqual(code, 0, stderr)
        self.assertEqual(listing['accessories'], [
            {'name': 'Desk Keyboard', 'kind': 3, 'level': 7},
            {'name': 'Desk Mouse', 'kind': 4},
        ])

    def test_no_result_without_bluez_and_says_why(self):
        self.start_upower()
        code, listing, stderr = self.probe()
        self.assertEqual(code, 1)
        self.assertIsNone(listing)
        self.assertIn(b"Couldn't read Bluetooth devices: org.bluez", stderr)


if __name__ == '__main__':
    PROBE = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
