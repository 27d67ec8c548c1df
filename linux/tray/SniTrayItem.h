#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "tray/TrayIconRenderer.h"
#include "tray/TrayItem.h"
#include "linux/tray/SniAdaptors.h"

class QDBusServiceWatcher;

namespace voltaro {

inline constexpr const char* kStatusNotifierWatcherService = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kStatusNotifierWatcherPath = "/StatusNotifierWatcher";

// The tray item as a StatusNotifierItem of our own on the session bus, with a
// com.canonical.dbusmenu menu. It registers with the StatusNotifierWatcher
// now and again every time the watcher's name gets a new owner (the tray host
// restarted). No hover: the protocol does not report the pointer. Calls and
// callbacks on the main thread's Qt event loop.
class SniTrayItem final : public TrayItem {
 public:
  // `renderer` outlives the item; items sharing it end in reverse order of
  // creation.
  SniTrayItem(const QDBusConnection& bus, TrayIconRenderer& renderer);
  ~SniTrayItem() override;
  SniTrayItem(const SniTrayItem&) = delete;
  SniTrayItem& operator=(const SniTrayItem&) = delete;

  void setImage(const MenuBarImage& image) override;
  void setToolTip(const std::vector<std::string>& lines) override;
  bool supportsHover() const override { return false; }
  // The watcher accepted the item.
  bool isTrayAvailable() const override { return isRegistered_; }

  // The bus name the item is exported under.
  const QString& serviceName() const { return serviceName_; }
  // The last token a host handed over with ProvideXdgActivationToken, for the
  // panel to raise itself with on Wayland; empty when none came.
  const std::string& activationToken() const { return activationToken_; }

  // Called when the watcher accepted or lost the item.
  std::function<void()> onAvailabilityChanged;

 private:
  void registerWithWatcher();
  void setRegistered(bool registered);
  void redraw();
  void updateToolTip();

  QDBusConnection bus_;
  TrayIconRenderer& renderer_;  // non-owned
  std::function<void()> previousForegroundHandler_;
  Logger log_{"TrayItem"};
  QString serviceName_;
  SniState state_;
  std::optional<MenuBarImage> image_;
  std::vector<std::string> toolTipLines_;
  std::string activationToken_;
  bool isRegistered_ = false;
  std::unique_ptr<QObject> item_;  // parent of the item's adaptor
  std::unique_ptr<QObject> menu_;  // parent of the menu's adaptor
  StatusNotifierItemAdaptor* itemAdaptor_ = nullptr;  // owned by item_
  std::unique_ptr<QDBusServiceWatcher> watcher_;
  std::unique_ptr<QObject> replies_;  // context of pending registrations
};

}  // namespace voltaro
