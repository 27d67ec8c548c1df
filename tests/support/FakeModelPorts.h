/*
 * Replaces the model's platform services with objects a test can steer. Calls coming from the
 * model are recorded, and callbacks it hands over are stored, so the test decides when a read
 * finishes or the machine wakes. Fakes given the same journal write into one list, which shows the
 * order of calls between them.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "coordinator/ModelPorts.h"

// Fakes of the model's small platform seams (coordinator/ModelPorts.h). Each
// records into `journal` when set.

namespace voltaro::testing {

// Keeps each read's callback until the test delivers a result.
class FakeAccessoryReader final : public AccessoryReader {
 public:
  explicit FakeAccessoryReader(std::vector<std::string>* journal = nullptr) : journal_(journal) {}

  int reads = 0;
  // Reads in flight, oldest first; several may wait at once.
  std::vector<std::function<void(std::optional<std::vector<Accessory>>)>> pending;
  // Empty until observeChanges() is called, so a test must not invoke it earlier.
  std::function<void()> onChange;  // what the model gave observeChanges

  void read(std::function<void(std::optional<std::vector<Accessory>>)> done) override {
    ++reads;
    pending.push_back(std::move(done));
    if (journal_) journal_->push_back("accessories.read");
  }
  void observeChanges(std::function<void()> listener) override { onChange = std::move(listener); }
  // Answers the oldest read in flight; false when none is.
  bool deliver(std::optional<std::vector<Accessory>> result) {
    if (pending.empty()) return false;
    // The callback is moved out and its slot erased before it runs, because it may start another
    // read, which appends to pending. With reads A and B waiting, deliver() answers A and leaves B
    // at the front.
    auto done = std::move(pending.front());
    pending.erase(pending.begin());
    done(std::move(result));
    return true;
  }

 private:
  std::vector<std::string>* journal_;  // non-owned
};

class FakeLowPowerControl final : public LowPowerControl {
 public:
  explicit FakeLowPowerControl(std::vector<std::string>* journal = nullptr) : journal_(journal) {}
  // An empty optional is kept as an entry too, so a call without a reading still counts.
  std::vector<std::optional<BatteryReading>> evaluated;
  std::function<void()> onEvaluate;  // runs after each call is recorded
  void evaluate(const std::optional<BatteryReading>& reading) override {
    evaluated.push_back(reading);
    if (journal_) journal_->push_back("lowPower.evaluate");
    // Comes last so that the hook already finds this call in evaluated and in the journal.
    if (onEvaluate) onEvaluate();
  }

 private:
  std::vector<std::string>* journal_;  // non-owned
};

// Holds one wake callback, which wake() runs synchronously.
class FakeWakeSource final : public WakeSource {
 public:
  explicit FakeWakeSource(std::vector<std::string>* journal = nullptr) : journal_(journal) {}
  std::function<void()> callback;
  bool subscribe(std::function<void()> onWake) override {
    // A further subscription replaces the earlier callback.
    callback = std::move(onWake);
    if (journal_) journal_->push_back("wake.subscribe");
    return true;
  }
  // Returns false when nothing has subscribed, so a test can tell a missing subscription from a
  // wake that had no effect.
  bool wake() {
    if (!callback) return false;
    callback();
    return true;
  }

 private:
  std::vector<std::string>* journal_;  // non-owned
};

class FakeComputerName final : public ComputerName {
 public:
  // Set to nullopt to act as a machine whose name cannot be read.
  std::optional<std::string> value = "Studio";
  std::optional<std::string> name() const override { return value; }
};

class FakeProcessActivity final : public ProcessActivity {
 public:
  explicit FakeProcessActivity(std::vector<std::string>* journal = nullptr) : journal_(journal) {}
  std::vector<std::string> reasons;
  void begin(std::string_view reason) override {
    // Copies the text into a string, since a string_view may point to characters that are gone
    // once the call returns.
    reasons.emplace_back(reason);
    if (journal_) journal_->push_back("activity.begin");
  }

 private:
  std::vector<std::string>* journal_;  // non-owned
};

}  // namespace voltaro::testing
