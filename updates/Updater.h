#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/Log.h"

namespace voltaro {

// The software-update framework's controller, in our terms. Made without
// starting it; everything runs on the main thread.
class UpdateController {
 public:
  virtual ~UpdateController() = default;
  // Delivers the can-check flag now and at every change, on the main loop.
  virtual void observeCanCheck(std::function<void(bool)> onValue) = 0;
  virtual void start() = 0;
  virtual bool automaticallyChecks() const = 0;
  virtual void setAutomaticallyChecks(bool value) = 0;
  virtual bool automaticallyDownloads() const = 0;
  virtual void setAutomaticallyDownloads(bool value) = 0;
  // A check the user asked for.
  virtual void checkForUpdates() = 0;
};

inline constexpr const char* kPackageManagerUpdatesText = "This copy is updated by your package manager.";

// The application's updater. A copy that cannot replace itself (every copy on
// this system: the package manager updates it) stays inert: no controller,
// both switches off. "Check for Updates…" then opens the release page the
// build names, if any.
class Updater {
 public:
  struct Environment {
    bool isAvailable = false;
    std::function<std::unique_ptr<UpdateController>()> makeController;
    std::string releasePage;                            // empty: none
    std::function<void()> bringToFront;                 // before a check
    std::function<void(const std::string&)> openPage;  // the release page
  };

  explicit Updater(Environment environment) : env_(std::move(environment)) {}

  bool isAvailable() const { return env_.isAvailable; }
  // The framework's flag: a check can start now.
  bool canCheckForUpdates() const { return canCheck_; }
  // Whether "Check for Updates…" does anything now.
  bool checkButtonEnabled() const { return canCheck_ || !env_.releasePage.empty(); }

  bool checksAutomatically() const;
  void setChecksAutomatically(bool value);
  bool installsAutomatically() const;
  void setInstallsAutomatically(bool value);

  // Once at launch; a second call does nothing.
  void start();
  void checkNow();
  // The framework gave up an update cycle.
  void updateCycleAborted(const std::string& description);

  // Called when a read value may have changed.
  std::function<void()> onChange;

 private:
  void changed() {
    if (onChange) onChange();
  }

  Environment env_;
  bool canCheck_ = false;
  std::unique_ptr<UpdateController> controller_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  Logger log_{"Updater"};
};

// The build's release page (empty when it names none).
std::string buildReleasePage();

}  // namespace voltaro
