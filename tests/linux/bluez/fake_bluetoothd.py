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

import re
import sys

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BLUEZ = "org.bluez"
ADAPTER = "/org/bluez/hci0"
PROPERTIES = "org.freedesktop.DBus.Properties"
OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager"
TEST = "org.voltaro.FakeBluetoothd"
ATT_VALUE_LIMIT = 512
LONG_WRITE_LIMIT_5_66 = 508


class BluezError(dbus.DBusException):
    def __init__(self, name, message=""):
        super().__init__(message)
        self._dbus_error_name = name


def att_code(error, write):
    """The ATT code bluetoothd answers a central with for an application's error."""
    name = error.get_dbus_name()
    message = error.get_dbus_message() or ""
    if name == "org.bluez.Error.Failed" and re.fullmatch(r"0x[89][0-9a-fA-F]", message):
        return int(message, 16)
    return {
        "org.bluez.Error.NotSupported": 0x06,
        "org.bluez.Error.InvalidOffset": 0x07,
        "org.bluez.Error.InvalidValueLength": 0x0D,
        "org.bluez.Error.NotAuthorized": 0x08,
        "org.bluez.Error.NotPermitted": 0x03 if write else 0x02,
    }.get(name, 0x0E)


class Root(dbus.service.Object):
    def __init__(self, daemon, conn):
        super().__init__(conn, "/")
        self.daemon = daemon

    @dbus.service.method(OBJECT_MANAGER, out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        if self.daemon.denied:
            raise BluezError("org.freedesktop.DBus.Error.AccessDenied", "Rejected send message")
        objects = {}
        if self.daemon.has_adapter:
            objects[dbus.ObjectPath(ADAPTER)] = {
                "org.bluez.Adapter1": self.daemon.adapter_properties(),
                "org.bluez.GattManager1": {},
                "org.bluez.LEAdvertisingManager1": {},
            }
        for path, props in self.daemon.devices.items():
            objects[dbus.ObjectPath(path)] = {"org.bluez.Device1": dict(props)}
        return objects

    @dbus.service.signal(OBJECT_MANAGER, signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, interfaces):
        pass

    @dbus.service.signal(OBJECT_MANAGER, signature="oas")
    def InterfacesRemoved(self, path, interfaces):
        pass


class Changes(dbus.service.Object):
    """An object that only announces property changes (adapter, devices)."""

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


class Adapter(Changes):
    def __init__(self, daemon, conn):
        super().__init__(conn, ADAPTER)
        self.daemon = daemon

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.daemon.adapter_properties() if interface == "org.bluez.Adapter1" else {}

    @dbus.service.method("org.bluez.GattManager1", in_signature="oa{sv}", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def RegisterApplication(self, root, options, sender, reply, error):
        if self.daemon.failures["application"]:
            self.daemon.failures["application"] -= 1
            error(BluezError("org.bluez.Error.Failed", "Failed to register the application"))
            return
        if (sender, root) in self.daemon.apps:
            error(BluezError("org.bluez.Error.AlreadyExists", "Already Exists"))
            return
        app = self.daemon.conn.get_object(sender, root, introspect=False)

        def got(objects):
            characteristics = {}
            for path, interfaces in objects.items():
                props = interfaces.get("org.bluez.GattCharacteristic1")
                if props is None:
                    continue
                if "UUID" not in props or "Service" not in props or "Flags" not in props:
                    error(BluezError("org.bluez.Error.Failed", "Failed to create entry in database"))
                    return
                characteristics[str(props["UUID"]).lower()] = (str(path), [str(f) for f in props["Flags"]])
            services = [i["org.bluez.GattService1"] for i in objects.values() if "org.bluez.GattService1" in i]
            if not services or any("UUID" not in s or "Primary" not in s for s in services):
                error(BluezError("org.bluez.Error.Failed", "No valid service object found"))
                return
            self.daemon.apps[(sender, root)] = {"service": str(services[0]["UUID"]).lower(),
                                                "characteristics": characteristics}
            reply()

        app.GetManagedObjects(dbus_interface=OBJECT_MANAGER, reply_handler=got,
                              error_handler=lambda e: error(BluezError("org.bluez.Error.Failed", str(e))))

    @dbus.service.method("org.bluez.GattManager1", in_signature="o", sender_keyword="sender")
    def UnregisterApplication(self, root, sender):
        if self.daemon.apps.pop((sender, root), None) is None:
            raise BluezError("org.bluez.Error.DoesNotExist", "Does Not Exist")

    @dbus.service.method("org.bluez.LEAdvertisingManager1", in_signature="oa{sv}", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def RegisterAdvertisement(self, path, options, sender, reply, error):
        self.daemon.calls["advertisement"] += 1
        if self.daemon.failures["advertisement"]:
            self.daemon.failures["advertisement"] -= 1
            error(BluezError("org.bluez.Error.Failed", "Failed to register advertisement"))
            return
        if (sender, path) in self.daemon.advertisements:
            error(BluezError("org.bluez.Error.AlreadyExists", "Already Exists"))
            return
        advertisement = self.daemon.conn.get_object(sender, path, introspect=False)

        def got(props):
            if str(props.get("Type", "")) not in ("peripheral", "broadcast"):
                error(BluezError("org.bluez.Error.InvalidArguments", "Invalid Arguments"))
                return
            self.daemon.advertisements[(sender, path)] = {
                "type": str(props["Type"]), "uuids": [str(u).lower() for u in props.get("ServiceUUIDs", [])]}
            reply()

        advertisement.GetAll("org.bluez.LEAdvertisement1", dbus_interface=PROPERTIES, reply_handler=got,
                             error_handler=lambda e: error(BluezError("org.bluez.Error.Failed", str(e))))

    @dbus.service.method("org.bluez.LEAdvertisingManager1", in_signature="o", sender_keyword="sender")
    def UnregisterAdvertisement(self, path, sender):
        if self.daemon.advertisements.pop((sender, path), None) is None:
            raise BluezError("org.bluez.Error.DoesNotExist", "Does Not Exist")


class Daemon:
    def __init__(self, address):
        self.address = address
        self.has_adapter = True
        self.denied = False
        self.powered = True
        self.conn = None
        self.failures = {"application": 0, "advertisement": 0}  # the next calls answered with an error
        self.calls = {"advertisement": 0}
        self.start()

    def adapter_properties(self):
        return {"Address": "00:1A:7D:DA:71:13", "Powered": dbus.Boolean(self.powered), "Discoverable": False}

    def start(self):
        self.apps = {}            # (sender, root) -> service and characteristics
        self.advertisements = {}  # (sender, path) -> type and UUIDs
        self.devices = {}         # path -> Device1 properties
        self.subscriptions = {}   # characteristic path -> set of device paths
        self.notifications = {}   # device path -> list of values
        self.conn = dbus.bus.BusConnection(self.address)
        self.root = Root(self, self.conn)
        self.adapter = Adapter(self, self.conn) if self.has_adapter else None
        self.device_objects = {}
        self.conn.add_signal_receiver(self.value_changed, signal_name="PropertiesChanged",
                                      dbus_interface=PROPERTIES, sender_keyword="sender", path_keyword="path")
        self.conn.request_name(BLUEZ)

    def stop(self):
        self.conn.close()
        self.conn = None

    # The application as bluetoothd sees it.

    def app(self):
        if not self.apps:
            raise BluezError(TEST + ".Error", "no application registered")
        (sender, _), app = next(iter(self.apps.items()))
        return sender, app

    def characteristic(self, uuid):
        sender, app = self.app()
        found = app["characteristics"].get(uuid.lower())
        if found is None:
            raise BluezError(TEST + ".Error", "no characteristic " + uuid)
        path, flags = found
        return self.conn.get_object(sender, path, introspect=False), path, flags

    def options(self, device, mtu):
        return dbus.Dictionary({"device": dbus.ObjectPath(device), "mtu": dbus.UInt16(mtu), "link": "LE"},
                               signature="sv")

    def value_changed(self, interface, changed, invalidated, sender=None, path=None):
        if interface != "org.bluez.GattCharacteristic1" or "Value" not in changed:
            return
        if not any(s == sender for (s, _) in self.apps):
            return
        for device in self.subscriptions.get(path, ()):
            self.notifications.setdefault(device, []).append(bytes(changed["Value"]))

    def disconnect(self, device):
        for path, devices in list(self.subscriptions.items()):
            if device in devices:
                devices.discard(device)
                if not devices:
                    self.stop_notify(path)
        props = self.devices.pop(device, None)
        if props is None:
            return
        changes = self.device_objects.pop(device)
        changes.PropertiesChanged("org.bluez.Device1", {"ServicesResolved": False}, [])
        changes.PropertiesChanged("org.bluez.Device1", {"Connected": False}, [])
        changes.remove_from_connection()
        self.root.InterfacesRemoved(device, ["org.freedesktop.DBus.Properties", "org.bluez.Device1"])

    def stop_notify(self, path):
        del self.subscriptions[path]
        for (sender, _), app in self.apps.items():
            for char_path, _ in app["characteristics"].values():
                if char_path == path:
                    self.conn.get_object(sender, path, introspect=False).StopNotify(
                        dbus_interface="org.bluez.GattCharacteristic1")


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
