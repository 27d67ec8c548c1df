#pragma once

#include <functional>
#include <vector>

#include "accessories/DesktopDeviceSource.h"

namespace voltaro {

// Several desktop device sources as one: their devices together, a change of
// any of them told to the one listener. The sources outlive it.
class CombinedDesktopDevices final : public DesktopDeviceSource {
 public:
  explicit CombinedDesktopDevices(std::vector<DesktopDeviceSource*> sources) : sources_(std::move(sources)) {}

  std::vector<DesktopDevice> current() const override {
    std::vector<DesktopDevice> all;
    for (const DesktopDeviceSource* source : sources_) {
      std::vector<DesktopDevice> some = source->current();
      all.insert(all.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    return all;
  }
  bool lacksBatteryReports() const override {
    for (const DesktopDeviceSource* source : sources_) {
      if (source->lacksBatteryReports()) return true;
    }
    return false;
  }
  void observeChanges(std::function<void()> onChange) override {
    onChange_ = std::move(onChange);
    for (DesktopDeviceSource* source : sources_) {
      source->observeChanges([this] {
        if (onChange_) onChange_();
      });
    }
  }

 private:
  std::vector<DesktopDeviceSource*> sources_;  // non-owned
  std::function<void()> onChange_;
};

}  // namespace voltaro
