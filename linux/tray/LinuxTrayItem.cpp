#include "linux/tray/LinuxTrayItem.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>

#include "linux/tray/XEmbedTrayItem.h"

namespace voltaro {

LinuxTrayItem::LinuxTrayItem(const QDBusConnection& bus, TrayIconRenderer& renderer, MainLoop& loop,
                             Fallback makeFallback)
    : sni_(std::make_unique<SniTrayItem>(bus, renderer, loop)) {
  connect(*sni_);
  sni_->onAvailabilityChanged = [this] { availabilityChanged(); };
  const bool hasWatcher =
      bus.isConnected() && bus.interface()->isServiceRegistered(kStatusNotifierWatcherService).value();
  if (!hasWatcher && makeFallback) {
    fallback_ = makeFallback();
    if (fallback_) connect(*fallback_);
  }
  if (!hasWatcher && !(fallback_ && fallback_->isTrayAvailable())) {
    log_.info("No system tray yet; the item shows when one starts");
  }
}

LinuxTrayItem::~LinuxTrayItem() { fallback_.reset(); }

LinuxTrayItem::Fallback LinuxTrayItem::xembedFallback(TrayIconRenderer& renderer) {
  if (QGuiApplication::platformName() != "xcb") return {};
  return [&renderer]() -> std::unique_ptr<TrayItem> { return std::make_unique<XEmbedTrayItem>(renderer); };
}

void LinuxTrayItem::connect(TrayItem& item) {
  item.onClick = [this](std::optional<ScreenPoint> at) {
    if (onClick) onClick(at);
  };
  item.onPointerEnter = [this] {
    if (onPointerEnter) onPointerEnter();
  };
  item.onPointerExit = [this] {
    if (onPointerExit) onPointerExit();
  };
  item.onOpenRequested = [this] {
    if (onOpenRequested) onOpenRequested();
  };
  item.onSettingsRequested = [this] {
    if (onSettingsRequested) onSettingsRequested();
  };
  item.onQuitRequested = [this] {
    if (onQuitRequested) onQuitRequested();
  };
}

void LinuxTrayItem::availabilityChanged() {
  // A host that restarts comes back to the same watcher name; the fallback
  // is not brought back in between.
  if (sni_->isTrayAvailable() && fallback_) {
    log_.info("A tray host appeared; leaving the XEmbed tray");
    fallback_.reset();
  }
}

void LinuxTrayItem::setImage(const MenuBarImage& image) {
  sni_->setImage(image);
  if (fallback_) fallback_->setImage(image);
}

void LinuxTrayItem::setToolTip(const std::vector<std::string>& lines) {
  sni_->setToolTip(lines);
  if (fallback_) fallback_->setToolTip(lines);
}

void LinuxTrayItem::setToolTipHidden(bool hidden) {
  sni_->setToolTipHidden(hidden);
  if (fallback_) fallback_->setToolTipHidden(hidden);
}

std::optional<ScreenRect> LinuxTrayItem::embeddedIconGeometry() const {
  const auto* embedded = dynamic_cast<const XEmbedTrayItem*>(fallback_.get());
  return embedded ? embedded->iconGeometry() : std::nullopt;
}

bool LinuxTrayItem::isTrayAvailable() const {
  return sni_->isTrayAvailable() || (fallback_ && fallback_->isTrayAvailable());
}

}  // namespace voltaro
