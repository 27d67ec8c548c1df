/*
 * Folds bursts of reload requests into one delayed call on the main loop. A request that comes too
 * early is dropped, not postponed, and age counts from the actual reload.
 */
#include "model/MacWidgetRefresher.h"

namespace voltaro {

void MacWidgetRefresher::requestReload(double minimumAgeSeconds) {
  if (isReloadPending_) return;
  if (loop_.now() - lastReload_ < minimumAgeSeconds) return;
  isReloadPending_ = true;
  loop_.post(lifetime_.guard([this] {
               isReloadPending_ = false;
               lastReload_ = loop_.now();
               widgetCenter_.reloadTimelines(kWidgetKind);
             }),
             kReloadWaitSeconds);
}

}  // namespace voltaro
