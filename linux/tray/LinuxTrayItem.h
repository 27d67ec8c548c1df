#pragma once

#include <QDBusConnection>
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
// registers whenever a StatusNotifierWatcher is there; until one is, the
// fallback (XEmbed, on X11) shows the item, and it is dropped once the watcher
// accepts ours. With neither, the wait is logged once at info level. Both
// items are kept up to date, so either shows the latest image at once; every
// callback passes through. Main thread only.
class LinuxTrayItem final : public TrayItem {
 public:
  using Fallback = std::function<std::unique_ptr<TrayItem>()>;

  // `makeFallback` may be empty (no XEmbed tray possible, as on Wayland).
  // `loop` outlives the item.
  LinuxTrayItem(const QDBusConnection& bus, TrayIconRenderer& renderer, MainLoop& loop, Fallback makeFallback);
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
  static Fallback xembedFallback(TrayIconRenderer& renderer);

 private:
  void connect(TrayItem& item);
  void availabilityChanged();

  Logger log_{"TrayItem"};
  std::unique_ptr<SniTrayItem> sni_;
  std::unique_ptr<TrayItem> fallback_;  // ends before sni_: both chain on the renderer
};

}  // namespace voltaro
