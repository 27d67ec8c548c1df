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
constexpr const char* kHostRegisteredProperty = "IsStatusNotifierHostRegistered";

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

SniTrayItem::SniTrayItem(const QDBusConnection& bus, TrayIconRenderer& renderer, MainLoop& loop, Options options)
    : bus_(bus),
      renderer_(renderer),
      loop_(loop),
      programOf_(std::move(options.programOf)),
      icons_(options.iconFolder ? std::make_unique<TrayIconFolder>(std::move(*options.iconFolder)) : nullptr),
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
  // Run after the reply: an entry that opens the panel or quits must not
  // keep the host's call waiting.
  menuAdaptor->onClicked = [this](int id) { loop_.post(lifetime_.guard([this, id] { menuClicked(id); })); };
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
  hostRelay_ = std::make_unique<WatcherHostRelay>();
  hostRelay_->onHostsChanged = [this] {
    if (isRegistered_) checkHost();
  };
  for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
    bus_.connect(kStatusNotifierWatcherService, kStatusNotifierWatcherPath, kWatcherInterface, signal,
                 hostRelay_.get(), SLOT(hostsChanged()));
  }
  if (bus_.isConnected() && bus_.interface()->isServiceRegistered(kStatusNotifierWatcherService).value()) {
    identifyHost();
    registerWithWatcher();
  }
}

SniTrayItem::~SniTrayItem() {
  loop_.cancel(retry_);
  renderer_.onForegroundChanged = previousForegroundHandler_;
  hostRelay_.reset();  // Qt D-Bus drops the connections of a receiver that ends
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
  hostIsRegistered_.reset();
  setRegistered(false);
  if (!isPresent) return;
  identifyHost();
  registerWithWatcher();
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

// Shown once the watcher also says a host is there.
void SniTrayItem::accepted() {
  if (isRegistered_) return;
  log_.info("Registered the tray item as %{public}s", serviceName_.toStdString());
  setRegistered(true);
  checkHost();
}

void SniTrayItem::checkHost() {
  QDBusMessage call = QDBusMessage::createMethodCall(kStatusNotifierWatcherService, kStatusNotifierWatcherPath,
                                                     "org.freedesktop.DBus.Properties", "Get");
  call << QString(kWatcherInterface) << QString(kHostRegisteredProperty);
  ask(call, [this](const QDBusMessage* reply) {
    // A watcher without the property, or one too busy to answer, is taken
    // at its word that it shows what it accepts.
    const bool hasAnswer = reply && reply->type() == QDBusMessage::ReplyMessage;
    const bool isHost = !hasAnswer || reply->arguments().value(0).value<QDBusVariant>().variant().toBool();
    if (!isHost && hostIsRegistered_ != false) log_.info("The tray's watcher has no host that shows the item");
    hostIsRegistered_ = isHost;
    updateAvailability();
  });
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

void SniTrayItem::identifyHost() {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "GetConnectionUnixProcessID");
  call << QString(kStatusNotifierWatcherService);
  ask(call, [this](const QDBusMessage* reply) {
    std::optional<std::string> program;
    if (reply && reply->type() == QDBusMessage::ReplyMessage && programOf_) {
      program = programOf_(reply->arguments().value(0).toUInt());
    }
    const TrayHostTraits traits = trayHostTraits(program.value_or(""));
    log_.info("The tray host is %{public}s", program.value_or("unknown"));
    if (traits == hostTraits_) return;
    hostTraits_ = traits;
    if (image_) redraw();
  });
}

void SniTrayItem::setRegistered(bool registered) {
  isRegistered_ = registered;
  updateAvailability();
}

void SniTrayItem::updateAvailability() {
  const bool available = isRegistered_ && hostIsRegistered_.value_or(false);
  if (available == isAvailable_) return;
  isAvailable_ = available;
  if (onAvailabilityChanged) onAvailabilityChanged();
}

void SniTrayItem::menuClicked(int id) {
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
}

void SniTrayItem::setImage(const MenuBarImage& image) {
  if (image_ && looksSame(*image_, image)) return;
  image_ = image;
  redraw();
}

void SniTrayItem::redraw() {
  const SniState before = state_;
  // The number where the host hides the label. GTK hosts shrink a wide
  // named icon to its width, so it goes as pixmaps alone.
  const bool drawsTitle = !hostTraits_.showsLabel && hostTraits_.takesWidePixmaps && !image_->title.empty();
  const std::vector<QImage> pixmaps = drawsTitle ? renderer_.renderWithTitle(*image_) : renderer_.render(*image_);
  state_.pixmaps.clear();
  for (const QImage& pixels : pixmaps) state_.pixmaps.append(sniPixmap(pixels));
  if (drawsTitle) {
    state_.iconName.clear();
    state_.iconThemePath.clear();
  } else {
    publishNamedIcon(pixmaps);
  }
  state_.label = QString::fromStdString(image_->title);
  updateToolTip();
  announce(before);
}

void SniTrayItem::publishNamedIcon(const std::vector<QImage>& pixmaps) {
  if (!icons_) return;
  const std::optional<QString> name = icons_->publish([&](int pixels) {
    for (const QImage& drawn : pixmaps) {
      if (drawn.width() == pixels && drawn.height() == pixels) return drawn;
    }
    return renderer_.renderSquare(*image_, pixels);
  });
  state_.iconName = name.value_or(QString());
  state_.iconThemePath = name ? QString::fromStdString(icons_->root().string()) : QString();
}

void SniTrayItem::setToolTip(const std::vector<std::string>& lines) {
  if (lines == toolTipLines_) return;
  const SniState before = state_;
  toolTipLines_ = lines;
  updateToolTip();
  announce(before);
}

// Hosts re-read a group of properties on its signal (Plasma and Waybar all
// of them, pixmaps included), so each goes out only when its group changed.
void SniTrayItem::announce(const SniState& before) {
  if (state_.pixmaps != before.pixmaps || state_.iconName != before.iconName ||
      state_.iconThemePath != before.iconThemePath || state_.accessibleDescription != before.accessibleDescription) {
    Q_EMIT itemAdaptor_->NewIcon();
  }
  if (state_.label != before.label) Q_EMIT itemAdaptor_->XAyatanaNewLabel(state_.label, itemAdaptor_->labelGuide());
  if (state_.title != before.title) Q_EMIT itemAdaptor_->NewTitle();
  if (state_.toolTip != before.toolTip) Q_EMIT itemAdaptor_->NewToolTip();
}

void SniTrayItem::setToolTipHidden(bool hidden) {
  if (hidden == isToolTipHidden_) return;
  const SniState before = state_;
  isToolTipHidden_ = hidden;
  state_.title = hidden ? QString() : QStringLiteral("Voltaro");
  updateToolTip();
  announce(before);
}

void SniTrayItem::updateToolTip() {
  state_.toolTip.title = isToolTipHidden_ ? QString() : QStringLiteral("Voltaro");
  if (isToolTipHidden_) {
    // Xfce shows the accessible description in place of an empty tooltip.
    state_.toolTip.description.clear();
    state_.accessibleDescription.clear();
    return;
  }
  QStringList description;
  // The plug symbol has no lines of its own to explain it.
  if (image_ && !image_->accessibilityDescription.empty()) {
    description.append(QString::fromStdString(image_->accessibilityDescription));
  }
  for (const std::string& line : toolTipLines_) description.append(QString::fromStdString(line));
  state_.toolTip.description = description.join('\n');
  // GNOME's extension reads the icon's accessible name from here (with the
  // icon's other properties, on NewIcon), never from the tooltip.
  state_.accessibleDescription = description.value(0);
}

}  // namespace voltaro
