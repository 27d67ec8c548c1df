#!/usr/bin/env python3
"""A stand-in for bluetoothd 5.66 on a private bus that plays the system bus.

Owns org.bluez with one adapter (/org/bluez/hci0) offering GattManager1 and
LEAdvertisingManager1, and acts as the radio for the tests: a test interface
(org.voltaro.FakeBluetoothd at /test, on its own connection so it survives a
restart) plays centrals. Reads and writes reach the registered application
the way bluetoothd hands them over:
- ReadValue options carry device, mtu, link and offset only when it is not 0;
  a long read is one call per piece; every response is cut to MTU - 1 and the
  value to 512 bytes;
- a write that fits one request, or an in-order long write, arrives as one
  WriteValue at offset 0; a long write of 509-512 bytes (refused by 5.66) or
  of more than 512 never reaches the application;
- D-Bus errors map to ATT codes; StartNotify (without options) comes for
  every device that enables notifications (an enabling repeated by the same
  device is answered without it) and StopNotify when the last one leaves;
  notifications are PropertiesChanged of Value on the characteristic;
- every connected device is a Device1 under the adapter, a keyboard as much
  as a phone.

Usage: fake_bluetoothd.py BUS_ADDRESS; prints "ready" once both names are owned.
"""

import sys

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

from fake_bluez_daemon import (ADAPTER, ATT_VALUE_LIMIT, LONG_WRITE_LIMIT_5_66, TEST, Adapter, BluezError, Changes,
                               Daemon, att_code)


class Test(dbus.service.Object):
    def __init__(self, daemon, conn):
        super().__init__(conn, "/test")
        self.daemon = daemon

    @dbus.service.method(TEST, in_signature="bb")
    def Restart(self, has_adapter, denied):
        """bluetoothd goes away and comes back, optionally without an adapter or refusing us."""
        d = self.daemon
        d.stop()
        d.has_adapter = bool(has_adapter)
        d.denied = bool(denied)
        d.powered = True
        d.start()

    @dbus.service.method(TEST, in_signature="b")
    def AddAdapter(self, powered):
        """An adapter appears (a USB dongle plugged in, an rfkill unblock)."""
        d = self.daemon
        if d.adapter is not None:
            raise BluezError(TEST + ".Error", "the adapter is there")
        d.has_adapter = True
        d.powered = bool(powered)
        d.adapter = Adapter(d, d.conn)
        d.root.InterfacesAdded(ADAPTER, {"org.bluez.Adapter1": d.adapter_properties(),
                                         "org.bluez.GattManager1": {}, "org.bluez.LEAdvertisingManager1": {}})

    @dbus.service.method(TEST)
    def RemoveAdapter(self):
        """The adapter goes, with its devices, applications and advertisements."""
        d = self.daemon
        if d.adapter is None:
            raise BluezError(TEST + ".Error", "no adapter")
        for device in list(d.devices):
            d.disconnect(device)
        d.apps.clear()
        d.advertisements.clear()
        d.adapter.remove_from_connection()
        d.adapter = None
        d.has_adapter = False
        d.root.InterfacesRemoved(ADAPTER, ["org.bluez.Adapter1", "org.bluez.GattManager1",
                                           "org.bluez.LEAdvertisingManager1"])

    @dbus.service.method(TEST, in_signature="b")
    def SetPowered(self, powered):
        d = self.daemon
        if not powered:
            for device in list(d.devices):
                d.disconnect(device)
        d.powered = bool(powered)
        d.adapter.PropertiesChanged("org.bluez.Adapter1", {"Powered": dbus.Boolean(powered)}, [])

    @dbus.service.method(TEST, in_signature="s", out_signature="o")
    def Connect(self, name):
        """A central connects and its services resolve."""
        d = self.daemon
        path = ADAPTER + "/dev_" + name
        props = {"Address": name, "AddressType": "random", "Connected": False, "ServicesResolved": False,
                 "Adapter": dbus.ObjectPath(ADAPTER)}
        d.devices[path] = props
        changes = Changes(d.conn, path)
        d.device_objects[path] = changes
        d.root.InterfacesAdded(path, {"org.bluez.Device1": dict(props)})
        props["Connected"] = True
        changes.PropertiesChanged("org.bluez.Device1", {"Connected": True}, [])
        props["ServicesResolved"] = True
        changes.PropertiesChanged("org.bluez.Device1", {"ServicesResolved": True}, [])
        return path

    @dbus.service.method(TEST, in_signature="o")
    def Disconnect(self, device):
        self.daemon.disconnect(str(device))

    @dbus.service.method(TEST, in_signature="osq", out_signature="yay")
    def Read(self, device, uuid, mtu):
        """A whole value as a central reads it: offset 0, then blobs while pieces come full."""
        char, _, _ = self.daemon.characteristic(uuid)
        value = b""
        while True:
            options = self.daemon.options(device, mtu)
            if value:
                options["offset"] = dbus.UInt16(len(value))
            try:
                piece = bytes(char.ReadValue(options, dbus_interface="org.bluez.GattCharacteristic1", signature="a{sv}"))
            except dbus.DBusException as e:
                return dbus.Byte(att_code(e, write=False)), dbus.ByteArray(b"")
            piece = piece[:max(0, ATT_VALUE_LIMIT - len(value))][:mtu - 1]
            value += piece
            if len(piece) < mtu - 1 or len(value) >= ATT_VALUE_LIMIT:
                return dbus.Byte(0), dbus.ByteArray(value)

    @dbus.service.method(TEST, in_signature="osqq", out_signature="yay")
    def ReadAt(self, device, uuid, offset, mtu):
        """One read (blob) request at `offset`."""
        char, _, _ = self.daemon.characteristic(uuid)
        options = self.daemon.options(device, mtu)
        if offset:
            options["offset"] = dbus.UInt16(offset)
        try:
            piece = bytes(char.ReadValue(options, dbus_interface="org.bluez.GattCharacteristic1", signature="a{sv}"))
        except dbus.DBusException as e:
            return dbus.Byte(att_code(e, write=False)), dbus.ByteArray(b"")
        return dbus.Byte(0), dbus.ByteArray(piece[:max(0, ATT_VALUE_LIMIT - offset)][:mtu - 1])

    @dbus.service.method(TEST, in_signature="osayq", out_signature="y")
    def Write(self, device, uuid, value, mtu):
        """A write request, or an in-order long write when it does not fit one."""
        char, _, flags = self.daemon.characteristic(uuid)
        if "write" not in flags:
            return dbus.Byte(0x03)  # bluetoothd answers this itself
        value = bytes(value)
        if len(value) > ATT_VALUE_LIMIT:
            return dbus.Byte(0x0D)
        if len(value) > mtu - 3 and len(value) > LONG_WRITE_LIMIT_5_66:
            return dbus.Byte(0x0D)
        options = self.daemon.options(device, mtu)
        options["type"] = "request"
        try:
            char.WriteValue(dbus.ByteArray(value), options, dbus_interface="org.bluez.GattCharacteristic1",
                            signature="aya{sv}")
        except dbus.DBusException as e:
            return dbus.Byte(att_code(e, write=True))
        return dbus.Byte(0)

    @dbus.service.method(TEST, in_signature="os", out_signature="y")
    def Subscribe(self, device, uuid):
        """The central writes the client configuration: notifications on."""
        d = self.daemon
        char, path, flags = d.characteristic(uuid)
        if "notify" not in flags:
            return dbus.Byte(0x03)
        devices = d.subscriptions.setdefault(path, set())
        if str(device) not in devices:
            char.StartNotify(dbus_interface="org.bluez.GattCharacteristic1")
        devices.add(str(device))
        return dbus.Byte(0)

    @dbus.service.method(TEST, in_signature="os")
    def Unsubscribe(self, device, uuid):
        """The central writes the client configuration: notifications off."""
        d = self.daemon
        _, path, _ = d.characteristic(uuid)
        devices = d.subscriptions.get(path, set())
        if str(device) in devices:
            devices.discard(str(device))
            if not devices:
                d.stop_notify(path)

    @dbus.service.method(TEST, in_signature="o", out_signature="aay")
    def TakeNotifications(self, device):
        return [dbus.ByteArray(v) for v in self.daemon.notifications.pop(str(device), [])]

    @dbus.service.method(TEST, out_signature="sas")
    def Advertisement(self):
        """The registered advertisement's type and service UUIDs; empty when none."""
        for advertisement in self.daemon.advertisements.values():
            return advertisement["type"], advertisement["uuids"]
        return "", dbus.Array([], signature="s")

    @dbus.service.method(TEST)
    def ReleaseAdvertisement(self):
        """bluetoothd drops the advertisement (as on a controller reset)."""
        d = self.daemon
        for (sender, path) in list(d.advertisements):
            del d.advertisements[(sender, path)]
            d.conn.get_object(sender, path, introspect=False).Release(dbus_interface="org.bluez.LEAdvertisement1")

    @dbus.service.method(TEST, in_signature="uu")
    def FailRegistrations(self, applications, advertisements):
        """The next RegisterApplication and RegisterAdvertisement calls fail, as on a busy controller."""
        self.daemon.failures = {"application": int(applications), "advertisement": int(advertisements)}

    @dbus.service.method(TEST, out_signature="u")
    def AdvertisementCalls(self):
        """How many RegisterAdvertisement calls came, refused ones included."""
        return dbus.UInt32(self.daemon.calls["advertisement"])

    @dbus.service.method(TEST, out_signature="as")
    def Services(self):
        """The service UUIDs of the registered applications."""
        return dbus.Array([app["service"] for app in self.daemon.apps.values()], signature="s")


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    address = sys.argv[1]
    daemon = Daemon(address)
    control = dbus.bus.BusConnection(address)
    Test(daemon, control)
    control.request_name(TEST)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
