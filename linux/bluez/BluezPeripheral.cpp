// The peripheral's lifecycle: following bluetoothd and its adapter. The
// advertisement, the GATT application and the centrals are in their own files.
#include "linux/bluez/BluezPeripheral.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <algorithm>

#include "linux/bluez/BluezDBusHelpers.h"
#include "linux/bluez/BluezGattApplication.h"

namespace voltaro {

using namespace bluez::detail;

namespace {

// Qt can send and read these nested maps only once they are registered. The static runs this for
// the first peripheral and is skipped for later ones.
void registerTypes() {
  static const bool once = [] {
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ObjectMap>();
    return true;
  }();
  (void)once;
}

// Lets lookUp tell a refusal by the bus policy, which means unauthorized, from any other failure,
// which means resetting.
bool isAccessDenied(const QDBusMessage& reply) {
  return reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
}

}  // namespace

// The tree is exported and the signals are connected before the first lookUp, so a change that
// happens while bluetoothd is being asked isn't missed.
BluezPeripheral::BluezPeripheral(QDBusConnection bus, MainLoop& loop, PeripheralDelegate& delegate)
    : bus_(std::move(bus)), loop_(loop), delegate_(&delegate) {
  registerTypes();
  static int instances = 0;
  // The count only goes up, so two peripherals on one bus never share a root: the first is hub1,
  // the next hub2.
  root_ = QStringLiteral("/org/voltaro/hub%1").arg(++instances);
  object_ = std::make_unique<bluez::ApplicationObject>(*this);
  // With SubPath the one object also receives the calls for the paths below the root. A failure is
  // only logged, and the peripheral goes on following bluetoothd.
  if (!bus_.registerVirtualObject(root_, object_.get(), QDBusConnection::SubPath)) {
    log_.error("Couldn't export the service: %{public}s", bus_.lastError().message().toStdString());
  }
  watcher_ = new QDBusServiceWatcher(kBluez, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            // A restart can show as a direct change from one owner to another, so the old view is
            // forgotten in every case. An empty owner means that bluetoothd is gone, and there is
            // nobody to ask.
            bluetoothdLeft();
            if (!owner.isEmpty()) lookUp();
          });
  // The empty path matches every object of bluetoothd, so one connection covers the adapters and
  // all devices.
  bus_.connect(kBluez, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(onPropertiesChanged(QDBusMessage)));
  bus_.connect(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"), this,
               SLOT(onInterfacesAdded(QDBusMessage)));
  bus_.connect(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"), this,
               SLOT(onInterfacesRemoved(QDBusMessage)));
  lookUp();
}

BluezPeripheral::~BluezPeripheral() {
  // Cleared first, so nothing below can reach the delegate. The calls that follow pass no handler
  // and don't wait for replies, and the tree is unregistered while object_ still exists.
  delegate_ = nullptr;
  stopRetrying(applicationRetry_);
  stopRetrying(advertisementRetry_);
  if (!adapter_.isEmpty() && advertisementRegistered_) {
    callBluez(kAdvertisingManager, QStringLiteral("UnregisterAdvertisement"),
              {QVariant::fromValue(QDBusObjectPath(root_ + QStringLiteral("/advertisement")))});
  }
  if (!adapter_.isEmpty() && registered_) {
    callBluez(kGattManager, QStringLiteral("UnregisterApplication"), {QVariant::fromValue(QDBusObjectPath(root_))});
  }
  bus_.unregisterObject(root_, QDBusConnection::UnregisterTree);
}

// The watcher is a child of the peripheral, so a reply that comes after destruction reaches
// nobody. Errors go to the handler too, which has to look at the reply's type.
void BluezPeripheral::watch(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> done) {
  auto* watcher = new QDBusPendingCallWatcher(call, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
    watcher->deleteLater();
    if (done) done(watcher->reply());
  });
}

// The call goes to adapter_ as it is now, so callers check first that it isn't empty.
void BluezPeripheral::callBluez(const QString& interface, const QString& method, const QList<QVariant>& arguments,
                                std::function<void(const QDBusMessage&)> done) {
  QDBusMessage call = QDBusMessage::createMethodCall(kBluez, adapter_, interface, method);
  call.setArguments(arguments);
  if (!done) {
    // The calls without a handler take registrations back, and bluetoothd shouldn't be started
    // just for that.
    call.setAutoStartService(false);
    bus_.call(call, QDBus::NoBlock);
    return;
  }
  // A reply counts only for the view of bluetoothd it was asked under: sent in generation 4, it is
  // dropped without a call to the handler if bluetoothd has left and the number is 5.
  const std::uint64_t generation = generation_;
  watch(bus_.asyncCall(call), [this, generation, done = std::move(done)](const QDBusMessage& reply) {
    if (generation == generation_) done(reply);
  });
}

void BluezPeripheral::stopRetrying(Retry& retry) {
  loop_.cancel(retry.task);
  retry = Retry{};
}

// The task holds a reference to retry, so it has to be one of the peripheral's members, not a
// local.
void BluezPeripheral::retryLater(Retry& retry, std::function<void()> attempt) {
  loop_.cancel(retry.task);
  retry.task = loop_.post(lifetime_.guard([&retry, attempt = std::move(attempt)] {
                            // Cleared before the attempt, which may end in another retryLater that
                            // stores a new task here.
                            retry.task = 0;
                            attempt();
                          }),
                          retry.nextSeconds);
  // The wait just used is doubled for next time: 1, 2, 4, 8, 16, 32, then 60 because 64 is over
  // the limit.
  retry.nextSeconds = std::min(retry.nextSeconds * 2, kLongestRetrySeconds);
}

// Everything about bluetoothd is asked again: at start and whenever it
// reappears or an adapter is added.
void BluezPeripheral::lookUp() {
  // Built by hand, since callBluez sends to the adapter's path and the adapter is what is being
  // looked for.
  QDBusMessage call = QDBusMessage::createMethodCall(kBluez, QStringLiteral("/"), kObjectManager,
                                                     QStringLiteral("GetManagedObjects"));
  const std::uint64_t generation = generation_;
  watch(bus_.asyncCall(call), [this, generation](const QDBusMessage& reply) {
    if (generation != generation_) return;
    if (reply.type() != QDBusMessage::ReplyMessage) {
      if (isAccessDenied(reply)) {
        setState(PeripheralState::unauthorized);
      } else {
        log_.info("bluetoothd isn't answering: %{public}s", reply.errorMessage().toStdString());
        setState(PeripheralState::resetting);
      }
      return;
    }
    const auto objects = qdbus_cast<ObjectMap>(reply.arguments().value(0).value<QDBusArgument>());
    // A powered adapter first, else the first one.
    adapter_.clear();
    // With a first adapter that is off and a second that is on, the first is taken, then replaced
    // by the second, and the loop stops.
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      if (!it.value().contains(kAdapter)) continue;
      const bool powered = it.value().value(kAdapter).value(QStringLiteral("Powered")).toBool();
      if (adapter_.isEmpty() || powered) adapter_ = it.key().path();
      if (powered) break;
    }
    if (adapter_.isEmpty()) {
      setState(PeripheralState::unsupported);
      return;
    }
    // Devices come after the choice of adapter, because deviceChanged ignores those not below
    // adapter_, and before setState, so connected devices are already known when the delegate
    // hears that the radio is on.
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      if (it.value().contains(kDevice)) deviceChanged(it.key().path(), it.value().value(kDevice));
    }
    const bool powered = objects.value(QDBusObjectPath(adapter_)).value(kAdapter).value(QStringLiteral("Powered")).toBool();
    setState(powered ? PeripheralState::poweredOn : PeripheralState::poweredOff);
  });
}

void BluezPeripheral::bluetoothdLeft() {
  // Raised first, so replies still on their way no longer count.
  ++generation_;
  stopRetrying(applicationRetry_);
  stopRetrying(advertisementRetry_);
  // Cleared here without unregister calls: the bluetoothd that held the registrations is gone.
  // setState can't be relied on for the rest, as it returns early when the state is resetting
  // already.
  registered_ = false;
  advertisementRegistered_ = false;
  advertising_ = false;
  adapter_.clear();
  pending_.clear();
  setState(PeripheralState::resetting);
  dropCentrals([](const Central&) { return true; });  // after the reset the state change brings
}

// The delegate is called last and only on a real change, so it finds the new state with the
// cleanup done. registered_ is left as it is, because removeAllServices needs it to decide whether
// to unregister.
void BluezPeripheral::setState(PeripheralState state) {
  if (state == state_) return;
  state_ = state;
  if (state != PeripheralState::poweredOn) {
    // Centrals go with the radio; the hub forgets its subscribers on any state change.
    // Registrations wait for the hub to publish again when the radio is back.
    stopRetrying(applicationRetry_);
    stopRetrying(advertisementRetry_);
    advertising_ = false;
    // Dropped without a reply; a response the delegate gives later finds no entry and does
    // nothing.
    pending_.clear();
    forgetCentrals();
  }
  log_.info("Bluetooth state %{public}d", static_cast<int>(state));
  if (delegate_) delegate_->peripheralDidUpdateState(state);
}

void BluezPeripheral::onPropertiesChanged(const QDBusMessage& message) {
  const QString interface = message.arguments().value(0).toString();
  const QVariantMap changed = optionsOf(message.arguments().value(1));
  // The signal carries only what changed, so a missing Powered says nothing about the radio.
  // Adapters other than the chosen one are ignored.
  if (interface == kAdapter && message.path() == adapter_ && changed.contains(QStringLiteral("Powered"))) {
    setState(changed.value(QStringLiteral("Powered")).toBool() ? PeripheralState::poweredOn
                                                                : PeripheralState::poweredOff);
    // Devices that were connected before the radio went off are gone.
    if (state_ == PeripheralState::poweredOn) updateSubscriptions();
  } else if (interface == kDevice) {
    deviceChanged(message.path(), changed);
  }
}

void BluezPeripheral::onInterfacesAdded(const QDBusMessage& message) {
  const QString path = message.arguments().value(0).value<QDBusObjectPath>().path();
  const auto interfaces = qdbus_cast<InterfaceMap>(message.arguments().value(1).value<QDBusArgument>());
  // A second adapter doesn't displace the one in use. The new generation cancels a look-up still
  // under way, so only the latest answer sets the state.
  if (interfaces.contains(kAdapter) && adapter_.isEmpty()) {
    ++generation_;
    lookUp();
  } else if (interfaces.contains(kDevice)) {
    deviceChanged(path, interfaces.value(kDevice));
  }
}

void BluezPeripheral::onInterfacesRemoved(const QDBusMessage& message) {
  const QString path = message.arguments().value(0).value<QDBusObjectPath>().path();
  const QStringList interfaces = message.arguments().value(1).toStringList();
  // Much like bluetoothdLeft, but bluetoothd is still there, so the look-up can follow at once.
  // The delegate hears unsupported first, then the state of another adapter if there is one.
  if (interfaces.contains(kAdapter) && path == adapter_) {
    ++generation_;
    stopRetrying(applicationRetry_);
    stopRetrying(advertisementRetry_);
    registered_ = false;
    advertisementRegistered_ = false;
    adapter_.clear();
    setState(PeripheralState::unsupported);
    // Comes after setState, which has already cleared the subscriptions.
    dropCentrals([](const Central&) { return true; });
    lookUp();  // another adapter may serve
  } else if (interfaces.contains(kDevice)) {
    deviceRemoved(path);
  }
}

}  // namespace voltaro
