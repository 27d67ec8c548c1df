#pragma once

#include <string>
#include <vector>

#include "tray/TrayItem.h"

namespace voltaro::testing {

// A tray item that keeps everything it was given; `hover` says whether it
// reports the pointer.
class FakeTrayItem : public TrayItem {
 public:
  explicit FakeTrayItem(bool reportsHover = false) : hover(reportsHover) {}

  void setImage(const MenuBarImage& image) override { images.push_back(image); }
  void setToolTip(const std::vector<std::string>& lines) override { toolTips.push_back(lines); }
  void setToolTipHidden(bool hidden) override { toolTipHidden.push_back(hidden); }
  bool supportsHover() const override { return hover; }
  bool isTrayAvailable() const override { return available; }

  bool hover;
  bool available = true;
  std::vector<MenuBarImage> images;
  std::vector<std::vector<std::string>> toolTips;
  std::vector<bool> toolTipHidden;  // every call, in order
};

}  // namespace voltaro::testing
