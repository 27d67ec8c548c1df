/*
 * Keeps a cached picture of Low Power Mode and the helper's approval, and switches the mode
 * through the helper. A switch by hand and one made by evaluate take the same path: ensureHelper,
 * a connection kept for reuse, a request, then finishRequest, which rereads the system. Listeners
 * hear of a change through published(), after the fields are stored. isSwitching_ lets one request
 * run at a time.
 */
#include "system/LowPowerMode.h"

namespace voltaro {
namespace {

// Long enough for a slow start of the tool, short enough not to hang the start-up.
constexpr double kSupportCheckTimeoutSeconds = 10;

bool isOnPower(ChargeState state) {
  switch (state) {
    case ChargeState::charging:
    case ChargeState::full:
    case ChargeState::pluggedIn:
      return true;
    case ChargeState::unknown:
    case ChargeState::onBattery:
      return false;
  }
  return false;
}

}  // namespace

bool powerToolSupportsLowPowerMode(ProcessRunner& runner, const std::string& toolPath) {
  ProcessRequest request;
  request.executable = toolPath;
  request.arguments = {"-g"};
  request.capturesOutput = true;
  request.discardsErrors = true;
  request.timeoutSeconds = kSupportCheckTimeoutSeconds;
  ProcessOutcome outcome = runner.run(request);
  if (outcome.launchError) return false;
  // An ASCII word cannot be made or broken by repairing invalid UTF-8, so the
  // raw bytes are searched as they are.
  return outcome.output.find("lowpowermode") != std::string::npos;
}

LowPowerMode::LowPowerMode(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      isOn_(deps_.system.isLowPowerModeEnabled()),
      isSupported_(powerToolSupportsLowPowerMode(deps_.runner, deps_.toolPath)) {
  needsApproval_ = deps_.service.status() == ServiceStatus::requiresApproval;
  deps_.system.observeChanges(lifetime_.guard([this] { refresh(); }));
  // An administrator may approve the helper while the panel asks for it.
  deps_.service.observeChanges(lifetime_.guard([this] { refresh(); }));
}

void LowPowerMode::published() const {
  if (onChange) onChange();
  // Iterates over a copy, so an observer that adds or removes observers does not upset the loop;
  // one removed during the round may still be called in it.
  const auto observers = observers_;
  for (const auto& [id, observer] : observers) observer();
}

LowPowerMode::ObserverId LowPowerMode::addObserver(std::function<void()> observer) {
  const ObserverId id = nextObserverId_++;
  observers_.emplace(id, std::move(observer));
  return id;
}

void LowPowerMode::removeObserver(ObserverId id) { observers_.erase(id); }

void LowPowerMode::setNeedsApproval(bool value) {
  if (needsApproval_ == value) return;
  needsApproval_ = value;
  published();
}

void LowPowerMode::setSwitching(bool value) {
  if (isSwitching_ == value) return;
  isSwitching_ = value;
  published();
}

void LowPowerMode::refresh() {
  bool on = deps_.system.isLowPowerModeEnabled();
  bool approval = deps_.service.status() == ServiceStatus::requiresApproval;
  bool changed = on != isOn_ || approval != needsApproval_;
  // Both fields are stored before the notice, so listeners see a matching pair and get one call
  // even when both changed.
  isOn_ = on;
  needsApproval_ = approval;
  if (changed) published();
}

bool LowPowerMode::ensureHelper() {
  switch (deps_.service.status()) {
    case ServiceStatus::enabled:
      return true;
    case ServiceStatus::requiresApproval:
      setNeedsApproval(true);
      deps_.service.openApprovalSettings();
      return false;
    case ServiceStatus::notRegistered:
    case ServiceStatus::notFound:
      break;
  }
  Status registered = deps_.service.registerService();
  if (!registered.ok()) log_.error("Couldn't register the helper: %{public}s", registered.description());
  refresh();
  // Registering can succeed and still leave the service waiting for approval, so the answer comes
  // from a fresh status, not from the result of registering.
  if (deps_.service.status() == ServiceStatus::enabled) return true;
  setNeedsApproval(true);
  deps_.service.openApprovalSettings();
  return false;
}

void LowPowerMode::finishRequest() {
  setSwitching(false);
  refresh();
}

void LowPowerMode::switchTo(bool on) {
  if (!isSupported_ || isSwitching_) return;
  if (!ensureHelper()) return;
  // Set before the request goes out, so a second switchTo returns early until finishRequest clears
  // it.
  setSwitching(true);
  if (!connection_) {
    connection_ = deps_.connector.connect(lifetime_.guard([this] { connection_.reset(); }));
  }
  // The new state is taken from the system, not from the reply.
  connection_->setLowPowerMode(on, lifetime_.guard([this](bool) { finishRequest(); }),
                               lifetime_.guard([this](const std::string& error) {
                                 log_.error("Couldn't reach the helper: %{public}s", error);
                                 // The invalidation callback may already have dropped the
                                 // connection. Clearing it here makes the next switchTo connect
                                 // afresh.
                                 if (connection_) {
                                   connection_->invalidate();
                                   connection_.reset();
                                 }
                                 finishRequest();
                               }));
}

void LowPowerMode::evaluate(const std::optional<BatteryReading>& reading) {
  if (!isSupported_ || !reading) return;
  bool onPower = isOnPower(reading->state);
  bool isActive = deps_.defaults.value(kAutoLowPowerLevelKey).has_value() ||
                  deps_.defaults.value(kTurnsOffLowPowerWhenChargingKey).has_value() ||
                  deps_.service.status() == ServiceStatus::enabled;
  if (!isActive) {
    // Power is tracked even while the rule is inactive, so activating it with the charger already
    // connected does not look like a new connection.
    wasOnPower_ = onPower;
    return;
  }
  std::int64_t level = deps_.defaults.integerValue(kAutoLowPowerLevelKey, kDefaultAutoLowPowerLevel);
  if (onPower) {
    // Only a change from battery to power counts: on the first reading wasOnPower_ is empty, which
    // does not equal false.
    if (wasOnPower_ == false && isOn_ && deps_.defaults.boolValue(kTurnsOffLowPowerWhenChargingKey, true)) {
      log_.log("Charger connected, turning off Low Power Mode");
      switchTo(false);
    }
    if (level >= 1) canTurnOnAutomatically_ = true;
    wasOnPower_ = true;
    return;
  }
  if (level >= 1) {
    if (reading->level > level) {
      canTurnOnAutomatically_ = true;
    } else if (canTurnOnAutomatically_) {
      // Disarmed before switching, so one drop causes one attempt. With level 20, a reading of 20
      // switches the mode on, a following 19 does nothing even if the user has turned it off
      // again, and 21 or a charger rearms the rule.
      canTurnOnAutomatically_ = false;
      if (!isOn_) {
        log_.log("Battery at %ld%%, turning on Low Power Mode", reading->level);
        switchTo(true);
      }
    }
  }
  wasOnPower_ = false;
}

}  // namespace voltaro
