'''A StatusNotifierWatcher for the idle measurement, as a python3-dbusmock template

Accepts every item and every host, says a host is registered (so Qt's own tray
icon takes the D-Bus route too) and lists the items that came.
'''

import dbus

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
        'IsStatusNotifierHostRegistered': dbus.Boolean(True),
        'ProtocolVersion': dbus.Int32(0),
    })
    mock.AddMethods(MAIN_IFACE, [
        ('RegisterStatusNotifierItem', 's', '',
         'items = list(self.props[\'org.kde.StatusNotifierWatcher\'][\'RegisteredStatusNotifierItems\'])\n'
         'items.append(args[0])\n'
         'self.props[\'org.kde.StatusNotifierWatcher\'][\'RegisteredStatusNotifierItems\'] = '
         'dbus.Array(items, signature=\'s\')\n'
         'self.EmitSignal(\'org.kde.StatusNotifierWatcher\', \'StatusNotifierItemRegistered\', \'s\', [args[0]])'),
        ('RegisterStatusNotifierHost', 's', '', ''),
    ])
