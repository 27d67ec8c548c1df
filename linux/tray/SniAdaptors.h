#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <functional>

#include "linux/tray/TrayDBusTypes.h"

// The two D-Bus interfaces the tray item exports, as Qt D-Bus adaptors: thin
// shells that read the item's state and hand calls to its callbacks.

namespace voltaro {

// What the item shows, kept by SniTrayItem and read by the adaptor.
struct SniState {
  SniPixmapList pixmaps;
  // The same picture by name in our own icon folder; both empty without one.
  QString iconName;
  QString iconThemePath;
  // What a screen reader says for the icon.
  QString accessibleDescription;
  QString label;
  SniToolTip toolTip;
  // Empty while the tooltip is hidden: some hosts show the title in its place.
  QString title = QStringLiteral("Voltaro");
  bool operator==(const SniState&) const = default;
};

// Hosts that are given only a bus name look for the item at this path, and SniTrayItem registers
// with just the name.
inline constexpr const char* kSniItemPath = "/StatusNotifierItem";
// Hosts learn this path from the Menu property, so the export and menu() must use the same
// constant.
inline constexpr const char* kSniMenuPath = "/MenuBar";

class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(int WindowId READ windowId)
  Q_PROPERTY(QString IconThemePath READ iconThemePath)
  Q_PROPERTY(QString IconName READ iconName)
  Q_PROPERTY(voltaro::SniPixmapList IconPixmap READ iconPixmap)
  Q_PROPERTY(QString IconAccessibleDesc READ accessibleDescription)
  Q_PROPERTY(QString OverlayIconName READ emptyText)
  Q_PROPERTY(voltaro::SniPixmapList OverlayIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionIconName READ emptyText)
  Q_PROPERTY(voltaro::SniPixmapList AttentionIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionMovieName READ emptyText)
  Q_PROPERTY(voltaro::SniToolTip ToolTip READ toolTip)
  Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ menu)
  Q_PROPERTY(QString XAyatanaLabel READ label)
  Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)

 public:
  // The state is kept by reference, not copied, so it must outlive the adaptor.
  StatusNotifierItemAdaptor(QObject* parent, const SniState& state);

  QString category() const { return "Hardware"; }
  QString id() const { return "voltaro"; }
  QString title() const { return state_.title; }
  QString status() const { return "Active"; }
  int windowId() const { return 0; }
  QString emptyText() const { return {}; }
  QString iconThemePath() const { return state_.iconThemePath; }
  QString iconName() const { return state_.iconName; }
  SniPixmapList iconPixmap() const { return state_.pixmaps; }
  QString accessibleDescription() const { return state_.accessibleDescription; }
  SniPixmapList noPixmaps() const { return {}; }
  SniToolTip toolTip() const { return state_.toolTip; }
  bool itemIsMenu() const { return false; }
  QDBusObjectPath menu() const { return QDBusObjectPath(kSniMenuPath); }
  QString label() const { return state_.label; }
  QString labelGuide() const { return "100%"; }

  // A click on the item at (x, y); every button acts alike.
  std::function<void(int x, int y)> onActivate;
  std::function<void(const QString& token)> onActivationToken;

 public Q_SLOTS:
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void ContextMenu(int x, int y);
  // Does nothing: the wheel over a battery has nothing to change, and
  // opening the panel on a scroll would open it by accident.
  void Scroll(int delta, const QString& orientation);
  void ProvideXdgActivationToken(const QString& token);

 Q_SIGNALS:
  // Most of these signals carry no value and only tell the host to read the property again, so the
  // state has to be updated before one is emitted, as SniTrayItem::redraw() does.
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);
  void XAyatanaNewLabel(const QString& label, const QString& guide);

 private:
  const SniState& state_;
};

// Hands the watcher's StatusNotifierHostRegistered and
// StatusNotifierHostUnregistered (KDE's) signals on.
class WatcherHostRelay final : public QObject {
  Q_OBJECT

 public:
  std::function<void()> onHostsChanged;

 public Q_SLOTS:
  void hostsChanged() {
    if (onHostsChanged) onHostsChanged();
  }
};

// The item's menu: "Open Voltaro", "Settings…", a separator, "Quit Voltaro".
class DBusMenuAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ version)
  Q_PROPERTY(QString TextDirection READ textDirection)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

 public:
  // These numbers are the ids sent over D-Bus. The protocol fixes the root at 0, and the rest must
  // stay contiguous for the range check on incoming ids.
  enum ItemId { kRoot = 0, kOpen = 1, kSettings = 2, kSeparator = 3, kQuit = 4 };

  explicit DBusMenuAdaptor(QObject* parent);

  uint version() const { return 3; }
  QString textDirection() const { return "ltr"; }
  QString status() const { return "normal"; }
  QStringList iconThemePath() const { return {}; }

  // An entry was clicked.
  std::function<void(int id)> onClicked;

 public Q_SLOTS:
  // Qt D-Bus sends the return value first and then the non-const reference, so the host receives
  // the revision followed by the layout.
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                 voltaro::DBusMenuLayoutItem& layout);
  QList<voltaro::DBusMenuItem> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
  // The reply is a variant, which can't be empty on D-Bus, so a missing property can't be told
  // apart from an empty text.
  QDBusVariant GetProperty(int id, const QString& name);
  void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
  QList<int> EventGroup(const QList<voltaro::DBusMenuEvent>& events);
  bool AboutToShow(int id);
  // idErrors is a second output, sent after the returned list.
  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

 Q_SIGNALS:
  void ItemsPropertiesUpdated(const QList<voltaro::DBusMenuItem>& updated,
                              const QList<voltaro::DBusMenuItemKeys>& removed);
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  // False for an id the menu does not have.
  bool handleEvent(int id, const QString& eventId);
};

}  // namespace voltaro
