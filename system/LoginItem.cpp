#include "system/LoginItem.h"

namespace voltaro {

void LoginItem::setEnabled(bool enabled) {
  Status status = enabled ? service_.registerItem() : service_.unregisterItem();
  if (!status.ok()) log_.error("Couldn't change the login item: %{public}s", status.description());
}

void LoginItem::turnOnOnce() {
  if (!isInstalled_) return;
  if (defaults_.boolValue(kDidTurnOnLoginItemKey, false)) return;
  // Set before the attempt, so a failed attempt is not repeated at the next start.
  defaults_.set(kDidTurnOnLoginItemKey, true);
  setEnabled(true);
}

}  // namespace voltaro
