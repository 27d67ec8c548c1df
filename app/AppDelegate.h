#pragma once

#include <functional>
#include <memory>

#include "coordinator/MacModel.h"
#include "tray/StatusItemController.h"
#include "system/LoginItem.h"
#include "updates/Updater.h"

namespace voltaro {

// What the launch creates and starts, each handed over by the composition
// root; every step runs on the main thread.
struct LaunchSteps {
  // Builds the one model (it reads the battery, loads the store and the
  // pairing) and starts nothing.
  std::function<MacModel&()> makeModel;
  // The tray item and its panel over the started model.
  std::function<std::unique_ptr<StatusItemController>(MacModel&)> makeStatusItem;
  std::function<LoginItem&()> loginItem;
  std::function<Updater&()> updater;
};

// Runs the launch once, in this order: the model is built and started, the
// status item is made (so it draws the first reading at once), the login
// item's first-run rule runs, then the updater starts. Keeps the status item
// for the life of the process.
class AppDelegate {
 public:
  explicit AppDelegate(LaunchSteps steps) : steps_(std::move(steps)) {}

  // A second call does nothing.
  void applicationDidFinishLaunching();

  // Empty until the launch has finished.
  StatusItemController* statusItem() const { return statusItem_.get(); }

 private:
  LaunchSteps steps_;
  bool hasLaunched_ = false;
  std::unique_ptr<StatusItemController> statusItem_;
};

}  // namespace voltaro
