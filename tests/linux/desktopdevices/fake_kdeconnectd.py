#!/usr/bin/python3
"""A stand-in for KDE Connect's daemon on the session bus, written for tests.

Owns org.kde.kdeconnect and serves /modules/kdeconnect (the daemon),
/modules/kdeconnect/devices/<id> (each device) and .../<id>/battery (while the
device is in reach and has its battery). The test drives it through
org.voltaro.test.KdeConnectControl on /control.

Usage: fake_kdeconnectd.py [--paired-property isTrusted|isPaired] [DEVICE...]
DEVICE: id,name,type,charge,charging[,reachable] (0 or 1 each; reachable 0:
paired but out of reach, so without its battery object).
"""

import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE = 'org.kde.kdeconnect'
DAEMON = 'org.kde.kdeconnect.daemon'
DEVICE = 'org.kde.kdeconnect.device'
BATTERY = 'org.kde.kdeconnect.device.battery'
PROPERTIES = 'org.freedesktop.DBus.Properties'
CONTROL = 'org.voltaro.test.KdeConnectControl'


class WithProperties(dbus.service.Object):
    interface = None

    def props(self):
        return {}

    @dbus.service.method(PROPERTIES, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        return self.props()[name]

    @dbus.service.method(PROPERTIES, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        if interface != self.interface:
            raise dbus.exceptions.DBusException('no such interface', name='org.freedesktop.DBus.Error.UnknownInterface')
        return self.props()


class Battery(WithProperties):
    interface = BATTERY

    def __init__(self, bus, path, charge, charging):
        super().__init__(bus, path)
        self.charge = charge
        self.charging = charging

    def props(self):
        return {'charge': dbus.Int32(self.charge), 'isCharging': dbus.Boolean(self.charging)}

    @dbus.service.signal(BATTERY, signature='bi')
    def refreshed(self, charging, charge):
        pass


class Device(WithProperties):
    interface = DEVICE

    def __init__(self, bus, device_id, name, kind, paired_property):
        self.path = '/modules/kdeconnect/devices/' + device_id
        super().__init__(bus, self.path)
        self.bus = bus
        self.name = name
        self.kind = kind
        self.reachable = True
        self.paired_property = paired_property
        self.battery = None

    def props(self):
        return {'name': dbus.String(self.name), 'type': dbus.String(self.kind),
                'isReachable': dbus.Boolean(self.reachable), self.paired_property: dbus.Boolean(True)}

    def add_battery(self, charge, charging):
        self.battery = Battery(self.bus, self.path + '/battery', charge, charging)

    def drop_battery(self):
        if self.battery:
            self.battery.remove_from_connection()
            self.battery = None

    @dbus.service.signal(DEVICE, signature='b')
    def reachableChanged(self, reachable):
        pass

    @dbus.service.signal(DEVICE, signature='')
    def pluginsChanged(self):
        pass


class Daemon(dbus.service.Object):
    def __init__(self, bus, paired_property):
        super().__init__(bus, '/modules/kdeconnect')
        self.bus = bus
        self.paired_property = paired_property
        self.devices = {}

    @dbus.service.method(DAEMON, in_signature='bb', out_signature='as')
    def devices(self, only_reachable, only_paired):
        return [i for i, d in self.devices.items() if d.reachable or not only_reachable]

    @dbus.service.signal(DAEMON, signature='s')
    def deviceAdded(self, device_id):
        pass

    @dbus.service.signal(DAEMON, signature='s')
    def deviceRemoved(self, device_id):
        pass

    @dbus.service.signal(DAEMON, signature='sb')
    def deviceVisibilityChanged(self, device_id, visible):
        pass

    def add(self, device_id, name, kind, charge, charging):
        device = Device(self.bus, device_id, name, kind, self.paired_property)
        device.add_battery(charge, charging)
        self.devices[device_id] = device
        return device


class Control(dbus.service.Object):
    def __init__(self, bus, daemon):
        super().__init__(bus, '/control')
        self.daemon = daemon

    @dbus.service.method(CONTROL, in_signature='sssib')
    def AddDevice(self, device_id, name, kind, charge, charging):
        self.daemon.add(device_id, name, kind, charge, charging)
        self.daemon.deviceAdded(device_id)

    @dbus.service.method(CONTROL, in_signature='sbi')
    def Refresh(self, device_id, charging, charge):
        battery = self.daemon.devices[device_id].battery
        battery.charge = charge
        battery.charging = charging
        battery.refreshed(charging, charge)

    @dbus.service.method(CONTROL, in_signature='sb')
    def SetReachable(self, device_id, reachable):
        device = self.daemon.devices[device_id]
        device.reachable = reachable
        # As the daemon does: the plugins, the battery among them, go with the link.
        if reachable:
            device.add_battery(device.last_charge, device.last_charging)
        else:
            device.last_charge, device.last_charging = device.battery.charge, device.battery.charging
            device.drop_battery()
        device.reachableChanged(reachable)
        self.daemon.deviceVisibilityChanged(device_id, reachable)

    @dbus.service.method(CONTROL, in_signature='s')
    def RemoveDevice(self, device_id):
        device = self.daemon.devices.pop(device_id)
        device.drop_battery()
        device.remove_from_connection()
        self.daemon.deviceRemoved(device_id)


def main():
    args = sys.argv[1:]
    paired_property = 'isTrusted'
    if args[:1] == ['--paired-property']:
        paired_property = args[1]
        args = args[2:]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    daemon = Daemon(bus, paired_property)
    for spec in args:
        device_id, name, kind, charge, charging, *reachable = spec.split(',')
        device = daemon.add(device_id, name, kind, int(charge), charging == '1')
        if reachable == ['0']:
            device.reachable = False
            device.last_charge, device.last_charging = int(charge), charging == '1'
            device.drop_battery()
    Control(bus, daemon)
    # Owned last, so a client that sees the name finds every object.
    name = dbus.service.BusName(SERVICE, bus)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del name


if __name__ == '__main__':
    main()
