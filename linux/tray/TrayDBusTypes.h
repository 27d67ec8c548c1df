#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The structures of the StatusNotifierItem and com.canonical.dbusmenu
// interfaces as Qt D-Bus marshals them.

namespace voltaro {

// (iiay): one icon, ARGB32 pixels in network byte order, row by row.
struct SniPixmap {
  int width = 0;
  int height = 0;
  QByteArray bytes;
  bool operator==(const SniPixmap&) const = default;
};
using SniPixmapList = QList<SniPixmap>;

// (sa(iiay)ss): icon name, icons, title, description.
struct SniToolTip {
  QString iconName;
  SniPixmapList pixmaps;
  QString title;
  QString description;
  bool operator==(const SniToolTip&) const = default;
};

// (ia{sv}av): a menu item, its properties and its children (each a variant
// holding the same structure).
struct DBusMenuLayoutItem {
  int id = 0;
  QVariantMap properties;
  QList<DBusMenuLayoutItem> children;
};

// (ia{sv}): one item's properties.
struct DBusMenuItem {
  int id = 0;
  QVariantMap properties;
};
using DBusMenuItemList = QList<DBusMenuItem>;

// (ias): the names of properties an item lost.
struct DBusMenuItemKeys {
  int id = 0;
  QStringList names;
};
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

// (isvu): one event of EventGroup.
struct DBusMenuEvent {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};
using DBusMenuEventList = QList<DBusMenuEvent>;

// An image in the item's pixel format; converted from whatever format it has.
SniPixmap sniPixmap(const QImage& image);

// Registers every type above with Qt's meta-type and D-Bus systems; idempotent.
void registerTrayDBusTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

}  // namespace voltaro

Q_DECLARE_METATYPE(voltaro::SniPixmap)
Q_DECLARE_METATYPE(voltaro::SniToolTip)
Q_DECLARE_METATYPE(voltaro::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(voltaro::DBusMenuItem)
Q_DECLARE_METATYPE(voltaro::DBusMenuItemKeys)
Q_DECLARE_METATYPE(voltaro::DBusMenuEvent)
