#include "linux/tray/SniTrayItem.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <unistd.h>

namespace voltaro {
namespace {

constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr int kRegisterTimeoutMilliseconds = 5000;

}  // namespace

SniTrayItem::SniTrayItem(const QDBusConnection& bus, TrayIconRenderer& renderer)
    : bus_(bus),
      renderer_(renderer),
      item_(std::make_unique<QObject>()),
      menu_(std::make_unique<QObject>()),
      replies_(std::make_unique<QObject>()) {
  registerTrayDBusTypes();
  state_.toolTip.title = "Voltaro";
  itemAdaptor_ = new StatusNotifierItemAdaptor(item_.get(), state_);
  itemAdaptor_->onActivate = [this](int x, int y) {
    // Hosts that don't know the position send 0, 0.
    const std::optional<ScreenPoint> at =
        x == 0 && y == 0 ? std::nullopt : std::optional<ScreenPoint>(ScreenPoint{double(x), double(y)});
    if (onClick) onClick(at);
  };
  itemAdaptor_->onActivationToken = [this](const QString& token) { activationToken_ = token.toStdString(); };
  auto* menuAdaptor = new DBusMenuAdaptor(menu_.get());
  menuAdaptor->onClicked = [this](int id) {
    switch (id) {
      case DBusMenuAdaptor::kOpen:
        if (onOpenRequested) onOpenRequested();
        break;
      case DBusMenuAdaptor::kSettings:
        if (onSettingsRequested) onSettingsRequested();
        break;
      case DBusMenuAdaptor::kQuit:
        if (onQuitRequested) onQuitRequested();
        break;
      default:
        break;
    }
  };
  // Another item may share the renderer (the XEmbed fallback): chain, and
  // restore at destruction.
  previousForegroundHandler_ = renderer_.onForegroundChanged;
  renderer_.onForegroundChanged = [this] {
    if (previousForegroundHandler_) previousForegroundHandler_();
    if (image_) redraw();
  };

  // Hosts look the item up by a name of this form; the unique name serves
  // when it can't be had.
  serviceName_ = QString("org.kde.StatusNotifierItem-%1-1").arg(::getpid());
  if (!bus_.isConnected() || !bus_.registerService(serviceName_)) serviceName_ = bus_.baseService();
  if (!bus_.registerObject(kSniItemPath, item_.get(), QDBusConnection::ExportAdaptors) ||
      !bus_.registerObject(kSniMenuPath, menu_.get(), QDBusConnection::ExportAdaptors)) {
    log_.error("Couldn't export the tray item: %{public}s", bus_.lastError().message().toStdString());
  }

  watcher_ = std::make_unique<QDBusServiceWatcher>(kStatusNotifierWatcherService, bus_,
                                                   QDBusServiceWatcher::WatchForOwnerChange);
  QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, replies_.get(),
                   [this](const QString&, const QString&, const QString& newOwner) {
                     setRegistered(false);
                     if (!newOwner.isEmpty()) registerWithWatcher();
                   });
  if (bus_.isConnected() && bus_.interface()->isServiceRegistered(kStatusNotifierWatcherService).value()) {
    registerWithWatcher();
  }
}

SniTrayItem::~SniTrayItem() {
  renderer_.onForegroundChanged = previousForegroundHandler_;
  watcher_.reset();
  replies_.reset();
  bus_.unregisterObject(kSniItemPath);
  bus_.unregisterObject(kSniMenuPath);
  if (serviceName_ != bus_.baseService()) bus_.unregisterService(serviceName_);
}

void SniTrayItem::registerWithWatcher() {
  QDBusMessage call = QDBusMessage::createMethodCall(kStatusNotifierWatcherService, kStatusNotifierWatcherPath,
                                                     kWatcherInterface, "RegisterStatusNotifierItem");
  call << serviceName_;
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kRegisterTimeoutMilliseconds), replies_.get());
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, replies_.get(), [this, pending] {
    pending->deleteLater();
    if (pending->isError()) {
      log_.error("Couldn't register the tray item: %{public}s", pending->error().message().toStdString());
      setRegistered(false);
      return;
    }
    log_.info("Registered the tray item as %{public}s", serviceName_.toStdString());
    setRegistered(true);
  });
}

void SniTrayItem::setRegistered(bool registered) {
  if (isRegistered_ == registered) return;
  isRegistered_ = registered;
  if (onAvailabilityChanged) onAvailabilityChanged();
}

void SniTrayItem::setImage(const MenuBarImage& image) {
  image_ = image;
  redraw();
}

void SniTrayItem::redraw() {
  state_.pixmaps.clear();
  for (const QImage& pixels : renderer_.render(*image_)) state_.pixmaps.append(sniPixmap(pixels));
  state_.label = QString::fromStdString(image_->title);
  updateToolTip();
  Q_EMIT itemAdaptor_->NewIcon();
  Q_EMIT itemAdaptor_->XAyatanaNewLabel(state_.label, itemAdaptor_->labelGuide());
  Q_EMIT itemAdaptor_->NewToolTip();
}

void SniTrayItem::setToolTip(const std::vector<std::string>& lines) {
  toolTipLines_ = lines;
  updateToolTip();
  Q_EMIT itemAdaptor_->NewToolTip();
}

void SniTrayItem::updateToolTip() {
  QStringList description;
  // The plug symbol has no lines of its own to explain it.
  if (image_ && !image_->accessibilityDescription.empty()) {
    description.append(QString::fromStdString(image_->accessibilityDescription));
  }
  for (const std::string& line : toolTipLines_) description.append(QString::fromStdString(line));
  state_.toolTip.description = description.join('\n');
}

}  // namespace voltaro
