"""bluetoothd's side of the fake bluetoothd (fake_bluetoothd.py): the objects it
owns on the bus (the object manager, the adapter with GattManager1 and
LEAdvertisingManager1) and what it keeps about applications, advertisements,
devices and subscriptions."""

import re

import dbus
import dbus.bus
import dbus.service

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
