#pragma once

#include <vector>

#include "panel/SettingsPages.h"

namespace voltaro::testing {

// Opens only the page `openable`; records every page asked for.
class FakeSettingsPages final : public SettingsPages {
 public:
  bool canOpen(SettingsPage page) const override { return page == openable; }
  bool open(SettingsPage page) override {
    opened.push_back(page);
    return page == openable;
  }
  SettingsPage openable = SettingsPage::bluetooth;
  std::vector<SettingsPage> opened;
};

}  // namespace voltaro::testing
