/*
 * Puts a StatusNotifierItem and an optional second tray item behind one TrayItem. Setters store
 * each value before passing it on, so a fallback created later can be brought up to date.
 * Availability changes of the first item either schedule the fallback or cancel the wait and
 * destroy it. The wait runs as a task on the main loop, and its id doubles as the flag that one is
 * pending.
 */
#include "linux/tray/LinuxTrayItem.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>

#include "linux/tray/XEmbedTrayItem.h"

namespace voltaro {

LinuxTrayItem::LinuxTrayItem(const QDBusConnection& bus, TrayIconRenderer& renderer, MainLoop& loop,
                             Fallback makeFallback, SniTrayItem::Options options)
    : loop_(loop),
      makeFallback_(std::move(makeFallback)),
      sni_(std::make_unique<SniTrayItem>(bus, renderer, loop, std::move(options))) {
  connect(*sni_);
  sni_->onAvailabilityChanged = [this] { availabilityChanged(); };
  // The connection is tested first because interface() can be null without one.
  const bool hasWatcher =
      bus.isConnected() && bus.interface()->isServiceRegistered(kStatusNotifierWatcherService).value();
  if (hasWatcher) {
    fallBackLater();  // in case it has no host
  } else {
    startFallback();
  }
  if (!hasWatcher && !(fallback_ && fallback_->isTrayAvailable())) {
    log_.info("No system tray yet; the item shows when one starts");
  }
}

LinuxTrayItem::~LinuxTrayItem() {
  // The fallback goes first: it took over the renderer's handler after sni_ did, so the handlers
  // must be restored in reverse order.
  loop_.cancel(fallbackTask_);
  fallback_.reset();
}

LinuxTrayItem::Fallback LinuxTrayItem::xembedFallback(TrayIconRenderer& renderer, MainLoop& loop) {
  if (QGuiApplication::platformName() != "xcb") return {};
  return [&renderer, &loop]() -> std::unique_ptr<TrayItem> {
    return std::make_unique<XEmbedTrayItem>(renderer, loop);
  };
}

// The lambdas look up this object's callbacks when an event arrives, so the owner may set or
// replace them after construction.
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
  if (!sni_->isTrayAvailable()) {
    fallBackLater();
    return;
  }
  loop_.cancel(fallbackTask_);
  // A stale id here would make fallBackLater() return early from then on.
  fallbackTask_ = 0;
  if (fallback_) {
    log_.info("A tray host appeared; leaving the XEmbed tray");
    fallback_.reset();
  }
}

void LinuxTrayItem::fallBackLater() {
  // Each unshown spell gets the full delay: hidden at 0 s, shown at 3 s and hidden again at 4 s
  // brings the fallback at 9 s, not 5 s.
  if (fallback_ || fallbackTask_ != 0 || !makeFallback_) return;
  fallbackTask_ = loop_.post(lifetime_.guard([this] {
                               fallbackTask_ = 0;
                               if (sni_->isTrayAvailable() || fallback_) return;
                               log_.info("No tray host shows the item; using the XEmbed tray");
                               startFallback();
                             }),
                             kFallbackDelaySeconds);
}

void LinuxTrayItem::startFallback() {
  if (!makeFallback_) return;
  fallback_ = makeFallback_();
  if (!fallback_) return;
  connect(*fallback_);
  // Replays what was set before this item existed; from the constructor there is nothing to replay
  // yet.
  if (image_) fallback_->setImage(*image_);
  if (toolTip_) fallback_->setToolTip(*toolTip_);
  if (isToolTipHidden_) fallback_->setToolTipHidden(true);
}

void LinuxTrayItem::setImage(const MenuBarImage& image) {
  image_ = image;
  sni_->setImage(image);
  if (fallback_) fallback_->setImage(image);
}

void LinuxTrayItem::setToolTip(const std::vector<std::string>& lines) {
  toolTip_ = lines;
  sni_->setToolTip(lines);
  if (fallback_) fallback_->setToolTip(lines);
}

void LinuxTrayItem::setToolTipHidden(bool hidden) {
  isToolTipHidden_ = hidden;
  sni_->setToolTipHidden(hidden);
  if (fallback_) fallback_->setToolTipHidden(hidden);
}

std::optional<ScreenRect> LinuxTrayItem::embeddedIconGeometry() const {
  // The cast gives null both without a fallback and for one of another type.
  const auto* embedded = dynamic_cast<const XEmbedTrayItem*>(fallback_.get());
  return embedded ? embedded->iconGeometry() : std::nullopt;
}

bool LinuxTrayItem::isTrayAvailable() const {
  return sni_->isTrayAvailable() || (fallback_ && fallback_->isTrayAvailable());
}

}  // namespace voltaro
