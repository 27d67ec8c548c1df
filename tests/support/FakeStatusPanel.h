#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tray/StatusPanel.h"

namespace voltaro::testing {

// A panel that records its calls ("present", "key", "dismiss") and whose
// flags the test sets; the user's actions are the callbacks, called by hand.
class FakeStatusPanel final : public StatusPanel {
 public:
  bool isPresented() const override { return presented; }
  bool hasUsedKeyboard() const override { return usedKeyboard; }
  void present(const PanelRequest& request) override {
    calls.push_back("present");
    requests.push_back(request);
    presented = true;
    usedKeyboard = false;
  }
  void dismiss() override {
    calls.push_back("dismiss");
    presented = false;
  }
  void makeKeyAndFront() override { calls.push_back("key"); }
  std::optional<ScreenRect> frame() const override { return shownFrame; }

  bool presented = false;
  bool usedKeyboard = false;
  std::optional<ScreenRect> shownFrame;
  std::vector<std::string> calls;
  std::vector<PanelRequest> requests;
};

}  // namespace voltaro::testing
