/*
 * Plays the data and command side of the panel: a test fills the public fields, hands the object
 * over as a PanelSource and reads the records afterwards. Reads answer from `values` and
 * `estimate`; commands are tallied or, for one display flag, written back into `values` so that
 * the next inputs() shows it.
 */
#pragma once

#include <optional>
#include <vector>

#include "panel/PanelContentModel.h"

namespace voltaro::testing {

// The panel's inputs as the test sets them; records every call.
class FakePanelSource final : public PanelSource {
 public:
  PanelInputs inputs() const override { return values; }
  std::optional<MacTimeEstimate> macTimeEstimate() const override {
    ++estimateReads;
    return estimate;
  }
  // From values.history; counts the reads.
  std::vector<HistoryPoint> historyPoints(const HistoryKey& key) const override {
    ++historyReads;
    const auto kind = key.deviceKind();
    // A key without a device kind takes the end iterator, so it gives an empty series just like a
    // kind with no history.
    const auto found = kind ? values.history.find(*kind) : values.history.end();
    return found == values.history.end() ? std::vector<HistoryPoint>{} : found->second;
  }
  void heartbeatTick() override { ++heartbeats; }
  void setShowsOtherTimesLeft(bool shown) override { values.showsOtherTimesLeft = shown; }
  void switchLowPower(bool on) override { lowPowerSwitches.push_back(on); }
  void openLowPowerApproval() override { ++approvalOpenings; }
  void openBluetoothSettings() override { ++bluetoothOpenings; }
  void quit() override { ++quits; }

  PanelInputs values;
  std::optional<MacTimeEstimate> estimate;
  mutable int estimateReads = 0;
  mutable int historyReads = 0;
  int heartbeats = 0;
  std::vector<bool> lowPowerSwitches;
  int approvalOpenings = 0;
  int bluetoothOpenings = 0;
  int quits = 0;
};

}  // namespace voltaro::testing
