/*
 * Acts as a window without drawing one. It keeps the history of frames and looks, along with the
 * current visibility. Frame changes and hiding are stamped with the time of the loop passed in,
 * which lets a test check the timing of an animation against that clock.
 */
#pragma once

#include <optional>
#include <vector>

#include "base/MainLoop.h"
#include "panel/PanelPresenter.h"

namespace voltaro::testing {

// A window that records what the presenter asked of it, with the loop's time.
class FakePanelSurface final : public PanelSurface {
 public:
  struct FrameChange {
    ScreenRect frame;
    AbsoluteTime at = 0;
  };

  explicit FakePanelSurface(const MainLoop& loop) : loop_(loop) {}

  void buildContent(const PanelRequest& request) override {
    ++contentBuilt;
    // Remains after dropContent(), so it names the last request built, not whether content exists
    // now.
    builtFor = request;
  }
  void dropContent() override { ++contentDropped; }
  PanelSize idealContentSize() const override { return idealSize; }
  // Appends even when the frame equals the previous one, so repeated calls stay visible to the
  // test.
  void setFrame(const ScreenRect& frame) override { frames.push_back({frame, loop_.now()}); }
  void orderFront() override {
    isShown = true;
    ++orderedFront;
  }
  void orderOut() override {
    isShown = false;
    // Holds the latest hiding only, and showing the window again does not clear it.
    orderedOutAt = loop_.now();
  }
  void showLook(const PanelLook& look) override { looks.push_back(look); }

  // What the presenter gets when it asks for the content's size; building content does not alter
  // it.
  PanelSize idealSize{360, 200};
  int contentBuilt = 0;
  int contentDropped = 0;
  int orderedFront = 0;
  std::optional<PanelRequest> builtFor;
  bool isShown = false;
  std::optional<AbsoluteTime> orderedOutAt;
  std::vector<FrameChange> frames;
  std::vector<PanelLook> looks;

 private:
  // Read only for its time, and must outlive this surface.
  const MainLoop& loop_;  // non-owned
};

}  // namespace voltaro::testing
