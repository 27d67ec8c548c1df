/*
 * Gives the peripheral's source files one spelling of the D-Bus interface names and the map types
 * of a GetManagedObjects reply: object path to interface name to properties. Both map types have
 * to be registered with Qt D-Bus before one is cast or sent, which the BluezPeripheral constructor
 * and bluezHasAdapter see to first.
 */
#pragma once

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Names and argument helpers of bluetoothd's D-Bus API, shared by
// BluezPeripheral's source files only.

namespace voltaro::bluez::detail {

using InterfaceMap = QMap<QString, QVariantMap>;
using ObjectMap = QMap<QDBusObjectPath, InterfaceMap>;

inline const QString kBluez = QStringLiteral("org.bluez");
inline const QString kAdapter = QStringLiteral("org.bluez.Adapter1");
inline const QString kDevice = QStringLiteral("org.bluez.Device1");
inline const QString kGattManager = QStringLiteral("org.bluez.GattManager1");
inline const QString kAdvertisingManager = QStringLiteral("org.bluez.LEAdvertisingManager1");
inline const QString kService = QStringLiteral("org.bluez.GattService1");
inline const QString kCharacteristic = QStringLiteral("org.bluez.GattCharacteristic1");
inline const QString kAdvertisement = QStringLiteral("org.bluez.LEAdvertisement1");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");

// An a{sv} argument, whether Qt demarshalled it already or not.
inline QVariantMap optionsOf(const QVariant& argument) {
  // A nested map can arrive still marshalled inside a QDBusArgument, which toMap can't read;
  // anything that is no map at all comes out empty.
  if (argument.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(argument.value<QDBusArgument>());
  return argument.toMap();
}

}  // namespace voltaro::bluez::detail
