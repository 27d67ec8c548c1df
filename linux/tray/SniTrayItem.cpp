#include "linux/tray/SniTrayItem.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <unistd.h>

#include "tray/HostClickPoint.h"

namespace voltaro {
namespace {

constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kRegisteredItemsProperty = "RegisteredStatusNotifierItems";

std::vector<DisplayScreen> displayScreens() {
  std::vector<DisplayScreen> screens;
  const auto rect = [](const QRect& r) {
    return ScreenRect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
  };
  for (QScreen* screen : QGuiApplication::screens()) {
    screens.push_back({rect(screen->geometry()), rect(screen->availableGeometry()), screen->devicePixelRatio()});
  }
  return screens;
}

}  // namespace

SniTrayItem::SniTrayItem(const QDBusConnection& bus, TrayIconRenderer& renderer, MainLoop& loop)
    : bus_(bus),
      renderer_(renderer),
      loop_(loop),
      item_(std::make_unique<QObject>()),
      menu_(std::make_unique<QObject>()),
      replies_(std::make_unique<QObject>()) {
  registerTrayDBusTypes();
  itemAdaptor_ = new StatusNotifierItemAdaptor(item_.get(), state_);
  itemAdaptor_->onActivate = [this](int x, int y) {
    // Hosts that don't know the position send 0, 0. Only X11 screens tell
    // where their bars are, which the reading of device pixels needs.
    const ScreenPoint sent{double(x), double(y)};
    const std::optional<ScreenPoint> at = x == 0 && y == 0 ? std::nullopt
                                          : QGuiApplication::platformName() == QLatin1String("xcb")
                                              ? std::optional<ScreenPoint>(logicalClickPoint(sent, displayScreens()))
                                              : std::optional<ScreenPoint>(sent);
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
                     watcherChanged(!newOwner.isEmpty());
                   });
  if (bus_.isConnected() && bus_.interface()->isServiceRegistered(kStatusNotifierWatcherService).value()) {
    registerWithWatcher();
  }
}

SniTrayItem::~SniTrayItem() {
  loop_.cancel(retry_);
  renderer_.onForegroundChanged = previousForegroundHandler_;
  watcher_.reset();
  replies_.reset();
  bus_.unregisterObject(kSniItemPath);
  bus_.unregisterObject(kSniMenuPath);
  if (serviceName_ != bus_.baseService()) bus_.unregisterService(serviceName_);
}

// A new tray host starts a new story: answers to the old one are dropped and
// the waits start again from the shortest.
void SniTrayItem::watcherChanged(bool isPresent) {
  ++watcherGeneration_;
  loop_.cancel(retry_);
  retry_ = 0;
  nextRetrySeconds_ = kFirstRetrySeconds;
  hasLoggedFailure_ = false;
  setRegistered(false);
  if (isPresent) registerWithWatcher();
}

void SniTrayItem::registerWithWatcher() {
  QDBusMessage call = QDBusMessage::createMethodCall(kStatusNotifierWatcherService, kStatusNotifierWatcherPath,
                                                     kWatcherInterface, "RegisterStatusNotifierItem");
  call << serviceName_;
  ask(call, [this](const QDBusMessage* reply) {
    if (!reply) {
      failed("the tray host didn't answer");
    } else if (reply->type() == QDBusMessage::ErrorMessage) {
      failed(reply->errorMessage().toStdString());
    } else {
      checkListed(true);
    }
  });
}

void SniTrayItem::checkListed(bool wasAccepted) {
  QDBusMessage call = QDBusMessage::createMethodCall(kStatusNotifierWatcherService, kStatusNotifierWatcherPath,
                                                     "org.freedesktop.DBus.Properties", "Get");
  call << QString(kWatcherInterface) << QString(kRegisteredItemsProperty);
  ask(call, [this, wasAccepted](const QDBusMessage* reply) {
    const bool hasList = reply && reply->type() == QDBusMessage::ReplyMessage;
    const bool isListed =
        hasList && listsUs(reply->arguments().value(0).value<QDBusVariant>().variant().toStringList());
    // The watcher's yes counts for showing; only its list ends the retries.
    if (isListed || wasAccepted) accepted();
    if (isListed || (!hasList && wasAccepted)) {
      nextRetrySeconds_ = kFirstRetrySeconds;
      hasLoggedFailure_ = false;
    } else if (wasAccepted) {
      retryLater();  // a host may list the item a moment after its answer
    } else {
      registerWithWatcher();
    }
  });
}

void SniTrayItem::accepted() {
  if (!isRegistered_) log_.info("Registered the tray item as %{public}s", serviceName_.toStdString());
  setRegistered(true);
}

// Logged once until the host takes the item: a host that keeps refusing
// would otherwise write a line a minute.
void SniTrayItem::failed(const std::string& reason) {
  if (!hasLoggedFailure_) {
    log_.error("Couldn't register the tray item: %{public}s; trying again", reason);
    hasLoggedFailure_ = true;
  }
  setRegistered(false);
  retryLater();
}

void SniTrayItem::retryLater() {
  loop_.cancel(retry_);
  retry_ = loop_.post(lifetime_.guard([this] {
                        retry_ = 0;
                        checkListed(false);
                      }),
                      nextRetrySeconds_);
  nextRetrySeconds_ = std::min(nextRetrySeconds_ * 2, kLongestRetrySeconds);
}

void SniTrayItem::ask(const QDBusMessage& call, std::function<void(const QDBusMessage* reply)> done) {
  // Settled by whichever comes first, the answer or the limit.
  auto settle = std::make_shared<std::function<void(const QDBusMessage*)>>(
      [this, generation = watcherGeneration_, done = std::move(done)](const QDBusMessage* reply) mutable {
        if (!done) return;
        auto once = std::move(done);
        done = nullptr;
        --callsInFlight_;
        if (generation == watcherGeneration_) once(reply);
      });
  const MainLoop::TaskId limit =
      loop_.post(lifetime_.guard([settle] { (*settle)(nullptr); }), kAnswerLimitSeconds);
  // Qt's own limit is longer than ours: the loop's decides.
  ++callsInFlight_;
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), replies_.get());
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, replies_.get(), [this, pending, settle, limit] {
    pending->deleteLater();
    loop_.cancel(limit);
    const QDBusMessage reply = pending->reply();
    (*settle)(&reply);
  });
}

// Watchers list an item as its bus name, or that name (or the connection's
// unique name) followed by the object path.
bool SniTrayItem::listsUs(const QStringList& items) const {
  for (const QString& item : items) {
    for (const QString& name : {serviceName_, bus_.baseService()}) {
      if (item == name || item.startsWith(name + '/')) return true;
    }
  }
  return false;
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
  if (!isToolTipHidden_) Q_EMIT itemAdaptor_->NewToolTip();
}

void SniTrayItem::setToolTipHidden(bool hidden) {
  if (hidden == isToolTipHidden_) return;
  isToolTipHidden_ = hidden;
  state_.title = hidden ? QString() : QStringLiteral("Voltaro");
  updateToolTip();
  Q_EMIT itemAdaptor_->NewTitle();
  Q_EMIT itemAdaptor_->NewToolTip();
}

void SniTrayItem::updateToolTip() {
  state_.toolTip.title = isToolTipHidden_ ? QString() : QStringLiteral("Voltaro");
  if (isToolTipHidden_) {
    state_.toolTip.description.clear();
    return;
  }
  QStringList description;
  // The plug symbol has no lines of its own to explain it.
  if (image_ && !image_->accessibilityDescription.empty()) {
    description.append(QString::fromStdString(image_->accessibilityDescription));
  }
  for (const std::string& line : toolTipLines_) description.append(QString::fromStdString(line));
  state_.toolTip.description = description.join('\n');
}

}  // namespace voltaro
