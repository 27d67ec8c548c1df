/*
 * Passes the update switches and checks on to a controller that exists only once start has made
 * one; until then the switches read false and their setters do nothing. The observer set in start
 * keeps canCheck_ current, and checkNow uses it to choose between a check and the release page.
 */
#include "updates/Updater.h"

namespace voltaro {

bool Updater::checksAutomatically() const { return controller_ && controller_->automaticallyChecks(); }

bool Updater::installsAutomatically() const { return controller_ && controller_->automaticallyDownloads(); }

void Updater::setChecksAutomatically(bool value) {
  if (!controller_) return;
  controller_->setAutomaticallyChecks(value);
  // Installing without checking means nothing.
  if (!value && controller_->automaticallyDownloads()) controller_->setAutomaticallyDownloads(false);
  changed();
}

void Updater::setInstallsAutomatically(bool value) {
  if (!controller_) return;
  controller_->setAutomaticallyDownloads(value);
  // With the opposite rule in setChecksAutomatically, this avoids leaving installing on while
  // checking is off.
  if (value && !controller_->automaticallyChecks()) controller_->setAutomaticallyChecks(true);
  changed();
}

void Updater::start() {
  if (!env_.isAvailable || controller_ || !env_.makeController) return;
  controller_ = env_.makeController();
  if (!controller_) return;
  // The weak pointer expires with the updater, so a late delivery returns before it touches the
  // members.
  controller_->observeCanCheck([weak = std::weak_ptr<char>(alive_), this](bool value) {
    if (!weak.lock()) return;
    canCheck_ = value;
    changed();
  });
  controller_->start();
}

void Updater::checkNow() {
  if (controller_ && canCheck_) {
    if (env_.bringToFront) env_.bringToFront();
    controller_->checkForUpdates();
  } else if (!env_.releasePage.empty() && env_.openPage) {
    env_.openPage(env_.releasePage);
  }
}

void Updater::updateCycleAborted(const std::string& description) {
  log_.error("Update check stopped: %{public}s", description);
}

std::string buildReleasePage() { return VOLTARO_RELEASE_PAGE; }

}  // namespace voltaro
