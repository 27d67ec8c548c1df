/*
 * Turns the tray's structures into D-Bus arguments and back, and packs images into the pixel form
 * the tray item sends. Each type has a pair of stream operators that must name the same fields in
 * the same order, because that order is the wire signature and nothing else marks a field. QtDBus
 * finds the operators through the meta-type registration, so registerTrayDBusTypes has to run
 * before a value of these types is sent or received.
 */
#include "linux/tray/TrayDBusTypes.h"

#include <QDBusMetaType>
#include <QtEndian>

namespace voltaro {

// Converting first gives one 32-bit value per pixel with alpha not premultiplied, whatever format
// came in. A 22 by 22 image yields 22 * 22 * 4 = 1936 bytes; a null image yields 0 by 0 and no
// bytes.
SniPixmap sniPixmap(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  SniPixmap pixmap{argb.width(), argb.height(), QByteArray()};
  pixmap.bytes.reserve(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      // The pixel is a native integer 0xAARRGGBB, which a little-endian machine stores as B, G, R,
      // A. Swapping it makes the bytes come out as A, R, G, B on either kind of machine.
      const quint32 big = qToBigEndian(row[x]);
      pixmap.bytes.append(reinterpret_cast<const char*>(&big), sizeof big);
    }
  }
  return pixmap;
}

void registerTrayDBusTypes() {
  // The static's initializer runs once, even when several threads arrive together, so repeated
  // calls cost nothing.
  static const bool registered = [] {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmapList>();
    qDBusRegisterMetaType<SniToolTip>();
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<DBusMenuItemList>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    return true;
  }();
  (void)registered;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
  argument.beginStructure();
  argument << pixmap.width << pixmap.height << pixmap.bytes;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
  argument.beginStructure();
  argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
  argument.endStructure();
  return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip) {
  argument.beginStructure();
  argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.description;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip) {
  argument.beginStructure();
  argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.description;
  argument.endStructure();
  return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item) {
  argument.beginStructure();
  argument << item.id << item.properties;
  // The element type is given explicitly so that an item without children still writes a correctly
  // typed empty array of variants.
  argument.beginArray(qMetaTypeId<QDBusVariant>());
  // Each child is wrapped in a variant because a D-Bus signature can't contain itself. Streaming
  // the child comes back to this operator, so the whole subtree is written depth first.
  for (const DBusMenuLayoutItem& child : item.children) argument << QDBusVariant(QVariant::fromValue(child));
  argument.endArray();
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item) {
  argument.beginStructure();
  argument >> item.id >> item.properties;
  // Children are appended below, so an item that is read into twice must not keep the old ones.
  item.children.clear();
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    DBusMenuLayoutItem childItem;
    // A structure inside a variant arrives still marshalled, as a QDBusArgument; reading it
    // recurses into this operator for the next level.
    child.variant().value<QDBusArgument>() >> childItem;
    item.children.append(childItem);
  }
  argument.endArray();
  argument.endStructure();
  return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item) {
  argument.beginStructure();
  argument << item.id << item.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item) {
  argument.beginStructure();
  argument >> item.id >> item.properties;
  argument.endStructure();
  return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys) {
  argument.beginStructure();
  argument << keys.id << keys.names;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys) {
  argument.beginStructure();
  argument >> keys.id >> keys.names;
  argument.endStructure();
  return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event) {
  argument.beginStructure();
  argument << event.id << event.eventId << event.data << event.timestamp;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event) {
  argument.beginStructure();
  argument >> event.id >> event.eventId >> event.data >> event.timestamp;
  argument.endStructure();
  return argument;
}

}  // namespace voltaro
