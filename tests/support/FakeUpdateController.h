#pragma once

#include <functional>
#include <string>
#include <vector>

#include "updates/Updater.h"

namespace voltaro::testing {

// An update framework in memory: the two flags as plain fields, "start" and
// "check" recorded into the caller's list; the can-check flag is delivered at
// once with `initialCanCheck` and later through `observer`.
class FakeUpdateController final : public UpdateController {
 public:
  explicit FakeUpdateController(std::vector<std::string>& calls) : calls_(calls) {}
  void observeCanCheck(std::function<void(bool)> onValue) override {
    observer = std::move(onValue);
    observer(initialCanCheck);
  }
  void start() override { calls_.push_back("start"); }
  bool automaticallyChecks() const override { return checks; }
  void setAutomaticallyChecks(bool value) override { checks = value; }
  bool automaticallyDownloads() const override { return downloads; }
  void setAutomaticallyDownloads(bool value) override { downloads = value; }
  void checkForUpdates() override { calls_.push_back("check"); }

  std::function<void(bool)> observer;
  bool initialCanCheck = true;
  bool checks = false;
  bool downloads = false;

 private:
  std::vector<std::string>& calls_;
};

}  // namespace voltaro::testing
