/*
 * Runs the launch steps in order, setting hasLaunched_ first so that even a nested call returns at
 * once.
 */
#include "app/AppDelegate.h"

namespace voltaro {

void AppDelegate::applicationDidFinishLaunching() {
  if (hasLaunched_) return;
  hasLaunched_ = true;
  MacModel& model = steps_.makeModel();
  model.start();
  statusItem_ = steps_.makeStatusItem(model);
  steps_.loginItem().turnOnOnce();
  steps_.updater().start();
}

}  // namespace voltaro
