#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/MainLoop.h"
#include "model/WidgetCenter.h"

namespace voltaro::testing {

// Records every reload with the loop's time at the call.
class FakeWidgetCenter final : public WidgetCenter {
 public:
  struct Reload {
    std::string kind;
    AbsoluteTime at = 0;
    bool operator==(const Reload&) const = default;
  };

  explicit FakeWidgetCenter(const MainLoop& loop) : loop_(loop) {}

  void reloadTimelines(std::string_view kind) override { reloads.push_back({std::string(kind), loop_.now()}); }

  std::vector<Reload> reloads;

 private:
  const MainLoop& loop_;  // non-owned
};

}  // namespace voltaro::testing
