#pragma once

#include <optional>
#include <string>
#include <vector>

#include "panel/PanelContentModel.h"

// Made-up panel states for looking at the panel: what `voltaro-probe ui`
// renders and what the panel benchmark paints.

namespace voltaro::probe {

// What the made-up scenes call this computer.
inline constexpr const char* kSceneComputerName = "Sam\u2019s Laptop";

class ScenePanelSource final : public PanelSource {
 public:
  PanelInputs inputs() const override { return values; }
  std::optional<MacTimeEstimate> macTimeEstimate() const override { return estimate; }
  std::vector<HistoryPoint> historyPoints(const HistoryKey& key) const override {
    const auto kind = key.deviceKind();
    const auto found = kind ? values.history.find(*kind) : values.history.end();
    return found == values.history.end() ? std::vector<HistoryPoint>{} : found->second;
  }
  void heartbeatTick() override {}
  void setShowsOtherTimesLeft(bool shown) override { values.showsOtherTimesLeft = shown; }
  void switchLowPower(bool) override {}
  void openLowPowerApproval() override {}
  void openBluetoothSettings() override {}
  void quit() override {}

  PanelInputs values;
  std::optional<MacTimeEstimate> estimate;
};

// A phone's day as the history keeps it, up to `now`: a drain with a reading
// every 15 minutes, a charge to full, three hours without readings, a drain.
std::vector<HistoryPoint> sceneHistory(AbsoluteTime now);

// The scene names, in the order `voltaro-probe ui --list` prints them.
const std::vector<std::string>& panelSceneNames();
// The scene's source as of `now`; none for an unknown name.
std::optional<ScenePanelSource> panelScene(const std::string& name, AbsoluteTime now);

}  // namespace voltaro::probe
