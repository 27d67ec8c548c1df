#pragma once

#include <QDBusConnection>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "linux/tray/SniTrayItem.h"
#include "tray/TrayIconRenderer.h"
#include "tray/TrayItem.h"

namespace voltaro {

// The application's tray item on any desktop: our StatusNotifierItem, which
// registers whenever a StatusNotifierWatcher is there. The fallback (XEmbed,
// on X11) shows the item while no watcher with a host shows ours: from the
// start when there is no watcher, else once the item has gone unshown for
// kFallbackDelaySeconds (a watcher without a host, a watcher that left), so a
// host that restarts doesn't make it flicker; it is dropped again once a host
// shows ours. With neither, the wait is logged once at info level. Both items
// are kept up to date, so either shows the latest image at once; every
// callback passes through. Main thread only.
class LinuxTrayItem final : public TrayItem {
 public:
  using Fallback = std::function<std::unique_ptr<TrayItem>()>;

  static constexpr double kFallbackDelaySeconds = 5;

  // `makeFallback` may be empty (no XEmbed tray possible, as on Wayland).
  // `loop` outlives the item.
  // `options` go to the SniTrayItem.
  LinuxTrayItem(const QDBusConnection& bus, TrayIconRenderer& renderer, MainLoop& loop, Fallback makeFallback,
                SniTrayItem::Options options = {});
  ~LinuxTrayItem() override;

  void setImage(const MenuBarImage& image) override;
  void setToolTip(const std::vector<std::string>& lines) override;
  void setToolTipHidden(bool hidden) override;
  bool supportsHover() const override { return false; }
  bool isTrayAvailable() const override;

  bool usesFallback() const { return fallback_ != nullptr; }
  // The XEmbed icon's place while that tray shows the item; else none.
  std::optional<ScreenRect> embeddedIconGeometry() const;
  const SniTrayItem& statusNotifierItem() const { return *sni_; }

  // XEmbed through QSystemTrayIcon on X11; empty elsewhere.
  static Fallback xembedFallback(TrayIconRenderer& renderer, MainLoop& loop);

 private:
  void connect(TrayItem& item);
  void availabilityChanged();
  // Brings the fallback in after the delay unless the item is shown by then.
  void fallBackLater();
  void startFallback();

  Logger log_{"TrayItem"};
  MainLoop& loop_;  // non-owned
  Fallback makeFallback_;
  std::optional<MenuBarImage> image_;
  std::optional<std::vector<std::string>> toolTip_;
  bool isToolTipHidden_ = false;  // the panel is open
  std::unique_ptr<SniTrayItem> sni_;
  std::unique_ptr<TrayItem> fallback_;  // ends before sni_: both chain on the renderer
  MainLoop::TaskId fallbackTask_ = 0;
  Lifetime lifetime_;
};

}  // namespace voltaro
