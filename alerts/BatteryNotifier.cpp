/*
 * Decides which battery alerts the user gets to see. An update drops what the settings hide, asks
 * the notification center for its authorization status and goes on in evaluate once the answer
 * arrives. There the checks run against the stored memory, the changed memory is saved, outdated
 * notifications are withdrawn and new ones posted. While posting is not allowed the checks do not
 * run at all, so a battery that is still low can alert once permission is given.
 */
#include "alerts/BatteryNotifier.h"

#include <string>

namespace voltaro {
namespace {

using Alert = BatteryAlerts::Alert;

bool allowsPosting(NotificationAuthorization status) {
  switch (status) {
    case NotificationAuthorization::authorized:
    case NotificationAuthorization::provisional:
      return true;
    case NotificationAuthorization::notDetermined:
    case NotificationAuthorization::denied:
      return false;
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new status is not handled.
  return false;
}

UserNotification notificationFor(const Alert& alert) {
  UserNotification notification;
  // The same identifier the checks put into their withdrawals, which is how a notification shown
  // here is later removed.
  notification.identifier = notificationIdentifier(alert.kind, alert.subject);
  if (alert.kind == Alert::Kind::low) {
    notification.title = alert.name + ": low battery";
    notification.body = std::to_string(alert.level) + "% left.";
  } else {
    notification.title = alert.name + ": fully charged";
    notification.body = "You can unplug it.";
  }
  notification.playsDefaultSound = true;
  return notification;
}

}  // namespace

BatteryNotifier::BatteryNotifier(MainLoop& loop, NotificationCenter& center, UserDefaults& defaults,
                                 std::optional<DeviceKind> skippedForLow)
    : loop_(loop), center_(center), defaults_(defaults), skippedForLow_(skippedForLow) {
  if (const auto data = defaults_.dataValue(kDefaultsKey)) {
    const std::string text(data->begin(), data->end());
    // Text that does not decode leaves the memory empty: full batteries are then remembered
    // silently as at first sight, while low ones alert again.
    if (auto stored = decodeBatteryAlerts(text)) alerts_ = std::move(*stored);
  }
  // In front, a notification is shown as a banner, in the list and with its sound.
  center_.setPresentationHandler(lifetime_.guard(
      [this](const UserNotification&, std::function<void(PresentationOptions)> answer) {
        // Answers through the loop rather than from inside the handler's own call.
        loop_.post([answer = std::move(answer)] { answer(PresentationOptions{true, true, true}); });
      }));
}

void BatteryNotifier::requestPermission() {
  // The granted flag is ignored because each update asks for the current status anyway.
  center_.requestAuthorization(lifetime_.guard([this](bool, std::optional<std::string> error) {
    if (error) log_.error("Couldn't ask for permission: %{public}s", *error);
  }));
}

void BatteryNotifier::update(std::map<DeviceKind, BatteryReading> readings,
                             std::vector<ConnectedAccessory> accessories, const AppSettings& settings,
                             std::vector<BatteryAlerts::NamedReading> named) {
  // Hidden devices are removed before the checks, so their memory stands still. One hidden while
  // low at 15 and shown again at 40 has its low notification withdrawn then.
  for (DeviceKind hidden : settings.hiddenDevices) readings.erase(hidden);
  if (!settings.showsAccessories) {
    accessories.clear();
  } else {
    std::erase_if(accessories, [&settings](const ConnectedAccessory& connected) {
      return settings.hiddenAccessories.contains(matchKey(connected.accessory.name));
    });
  }
  // Desktop devices are hidden by id in the same set that holds the accessories' match keys. They
  // do not depend on showsAccessories.
  std::erase_if(named, [&settings](const BatteryAlerts::NamedReading& one) {
    return settings.hiddenAccessories.contains(one.id);
  });
  // Copied out because the status may arrive after this call has returned, when the `settings`
  // reference may no longer be valid.
  const Enabled enabled{settings.notifiesWhenLow, settings.notifiesWhenFull};
  center_.authorizationStatus(
      lifetime_.guard([this, readings = std::move(readings), accessories = std::move(accessories),
                       named = std::move(named), enabled](NotificationAuthorization status) {
        noteAuthorization(status);
        if (allowsPosting(status)) evaluate(readings, accessories, named, enabled);
      }));
}

void BatteryNotifier::noteAuthorization(NotificationAuthorization status) {
  if (allowsPosting(status)) {
    // Forgets the last refusal, so a later one is logged again; while the status stays the same it
    // is logged only once.
    saidNotAllowed_.reset();
    return;
  }
  if (saidNotAllowed_ == status) return;
  saidNotAllowed_ = status;
  log_.info("Not showing notifications: %{public}s",
            status == NotificationAuthorization::denied ? "they are turned off" : "no notification service answers");
}

void BatteryNotifier::evaluate(const std::map<DeviceKind, BatteryReading>& readings,
                               const std::vector<ConnectedAccessory>& accessories,
                               const std::vector<BatteryAlerts::NamedReading>& named, Enabled enabled) {
  const BatteryAlerts before = alerts_;
  const auto devices = alerts_.checkDevices(readings, skippedForLow_, loop_.now());
  const auto connected = alerts_.checkAccessories(accessories, loop_.now());
  const auto desktop = alerts_.checkNamed(named, loop_.now());
  // Spares a write to the defaults on updates that change nothing. The first sight of a device
  // does change the memory, so it is saved although nothing is shown.
  if (alerts_ == before) return;

  const std::string encoded = encodeBatteryAlerts(alerts_);
  // Saved before anything is posted, so an alert counts as told from here on, even if showing it
  // fails.
  defaults_.set(kDefaultsKey, Bytes(encoded.begin(), encoded.end()));

  std::vector<std::string> withdrawals = devices.withdrawals;
  withdrawals.insert(withdrawals.end(), connected.withdrawals.begin(), connected.withdrawals.end());
  withdrawals.insert(withdrawals.end(), desktop.withdrawals.begin(), desktop.withdrawals.end());
  if (!withdrawals.empty()) {
    std::string joined;
    for (const std::string& identifier : withdrawals) joined += (joined.empty() ? "" : ", ") + identifier;
    log_.info("Withdrawing %{public}s", joined);
    // Withdrawals ignore the low and full settings, so a notification shown earlier still goes
    // away after its kind is switched off.
    center_.removeDelivered(withdrawals);
  }

  // The memory records every crossing; the settings only decide what is shown.
  for (const auto* changes : {&devices, &connected, &desktop}) {
    for (const Alert& alert : changes->alerts) {
      // With low alerts off, a fall to 20 still sets the flag. Switching them on at 18 shows
      // nothing; the level must first reach 25 and fall to 20 again.
      if (alert.kind == Alert::Kind::low ? enabled.low : enabled.full) post(alert);
    }
  }
}

void BatteryNotifier::post(const Alert& alert) {
  const UserNotification notification = notificationFor(alert);
  // A failure is only logged. The memory already holds the crossing, so the next update does not
  // try the same alert again.
  center_.add(notification,
              lifetime_.guard([this, identifier = notification.identifier](std::optional<std::string> error) {
                if (error) {
                  log_.error("Couldn't show a notification: %{public}s", *error);
                } else {
                  log_.info("Showed %{public}s", identifier);
                }
              }));
}

}  // namespace voltaro
