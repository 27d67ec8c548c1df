/*
 * Answers what a tray host asks over D-Bus about the item and its menu. Item calls are passed to
 * callbacks, while menu questions are answered from a fixed tree of a root and four entries, built
 * afresh for each request. Menu clicks, single or grouped, meet in handleEvent(), which checks the
 * id before the callback sees it.
 */
#include "linux/tray/SniAdaptors.h"

#include <algorithm>
#include <map>

namespace voltaro {
namespace {

// The menu never changes, so its revision doesn't either.
constexpr uint kMenuRevision = 1;

// Properties at their dbusmenu defaults, such as enabled and visible, are left out. An unknown id
// gives an empty map, which GetProperty() relies on.
QVariantMap itemProperties(int id) {
  switch (id) {
    case DBusMenuAdaptor::kRoot:
      return {{"children-display", QString("submenu")}};
    case DBusMenuAdaptor::kOpen:
      return {{"label", QString("Open Voltaro")}};
    case DBusMenuAdaptor::kSettings:
      return {{"label", QString::fromUtf8("Settings\u2026")}};
    case DBusMenuAdaptor::kSeparator:
      return {{"type", QString("separator")}};
    case DBusMenuAdaptor::kQuit:
      return {{"label", QString("Quit Voltaro")}};
    default:
      return {};
  }
}

// Works only while the ids are contiguous with kRoot lowest and kQuit highest; an entry numbered
// past kQuit would be treated as unknown.
bool isItem(int id) { return id >= DBusMenuAdaptor::kRoot && id <= DBusMenuAdaptor::kQuit; }

// No names means every property. Otherwise names the item lacks are skipped: asking the quit entry
// for "label" and "type" returns just the label.
QVariantMap filtered(const QVariantMap& properties, const QStringList& names) {
  if (names.isEmpty()) return properties;
  QVariantMap kept;
  for (const QString& name : names) {
    if (properties.contains(name)) kept.insert(name, properties.value(name));
  }
  return kept;
}

// `depth`: levels of children to include, -1 for all of them.
DBusMenuLayoutItem layoutOf(int id, int depth, const QStringList& names) {
  DBusMenuLayoutItem item{id, filtered(itemProperties(id), names), {}};
  if (id == DBusMenuAdaptor::kRoot && depth != 0) {
    for (int child : {DBusMenuAdaptor::kOpen, DBusMenuAdaptor::kSettings, DBusMenuAdaptor::kSeparator,
                      DBusMenuAdaptor::kQuit}) {
      // A depth of 2 reaches the children as 1, while -1 stays -1, so "all levels" never counts
      // down into a limit.
      item.children.append(layoutOf(child, depth < 0 ? -1 : depth - 1, names));
    }
  }
  return item;
}

}  // namespace

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(QObject* parent, const SniState& state)
    : QDBusAbstractAdaptor(parent), state_(state) {}

void StatusNotifierItemAdaptor::Activate(int x, int y) {
  if (onActivate) onActivate(x, y);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y) { Activate(x, y); }

void StatusNotifierItemAdaptor::ContextMenu(int x, int y) { Activate(x, y); }

// Does nothing, but has to exist: without the slot, Qt would answer a host's scroll with an
// unknown-method error.
void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

// Hosts send the token ahead of the activation it belongs to, so it has to be kept until that call
// arrives.
void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString& token) {
  if (onActivationToken) onActivationToken(token);
}

DBusMenuAdaptor::DBusMenuAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                DBusMenuLayoutItem& layout) {
  // An unknown parent gets an empty item of its own id. Any negative depth
  // means the whole tree, as -1 does; it is never counted down.
  const int depth = std::max(recursionDepth, -1);
  layout = isItem(parentId) ? layoutOf(parentId, depth, propertyNames) : DBusMenuLayoutItem{parentId, {}, {}};
  return kMenuRevision;
}

DBusMenuItemList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames) {
  DBusMenuItemList items;
  for (int id : ids) {
    if (isItem(id)) items.append(DBusMenuItem{id, filtered(itemProperties(id), propertyNames)});
  }
  return items;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name) {
  // An empty text for what the item does not have: a variant must hold a value.
  return QDBusVariant(itemProperties(id).value(name, QString()));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) { handleEvent(id, eventId); }

// Known ids are still handled when others fail: clicks on kOpen and on 9 open the application and
// return a list holding 9.
QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList& events) {
  QList<int> errors;
  for (const DBusMenuEvent& event : events) {
    if (!handleEvent(event.id, event.eventId)) errors.append(event.id);
  }
  return errors;
}

// False tells the host that its copy of the layout is still current, as it is for a fixed menu.
bool DBusMenuAdaptor::AboutToShow(int) { return false; }

// The returned list names menus that need a refresh, so it stays empty; unknown ids go into the
// second output.
QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
  idErrors.clear();
  for (int id : ids) {
    if (!isItem(id)) idErrors.append(id);
  }
  return {};
}

// The result says whether the id exists, not whether anything happened: a "hovered" event on a
// real entry also returns true. A click on the separator is passed on too, and SniTrayItem ignores
// it.
bool DBusMenuAdaptor::handleEvent(int id, const QString& eventId) {
  if (!isItem(id)) return false;
  if (eventId == "clicked" && onClicked) onClicked(id);
  return true;
}

}  // namespace voltaro
