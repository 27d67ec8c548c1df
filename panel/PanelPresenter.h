#pragma once

#include <optional>

#include "base/MainLoop.h"
#include "panel/PanelMotion.h"
#include "panel/PanelPlacement.h"
#include "glyphs/ReduceMotion.h"
#include "tray/StatusPanel.h"

namespace voltaro {

// How the panel is drawn at one frame of its reveal or hide.
struct PanelLook {
  // Fraction of the panel's height shown, from the edge it hangs from.
  double unroll = 1;
  // How far the content sits back towards the bar, in points.
  double slideInPoints = 0;
  double windowOpacity = 1;
  double contentOpacity = 1;
  // What the content's own entrance follows.
  bool isContentShown = false;
  bool reducesMotion = false;
  bool hangsFromTop = true;
  bool isComposited = true;
  bool operator==(const PanelLook&) const = default;
};

// The window the presenter drives. Main thread only.
class PanelSurface {
 public:
  virtual ~PanelSurface() = default;
  // Creates fresh content for the request (hidden, not yet placed).
  virtual void buildContent(const PanelRequest& request) = 0;
  // Throws the content away; the window is already out.
  virtual void dropContent() = 0;
  // The content's ideal size, asked when no size has been reported yet.
  virtual PanelSize idealContentSize() const = 0;
  virtual void setFrame(const ScreenRect& frame) = 0;
  // Shows the window without taking the keyboard / hides it.
  virtual void orderFront() = 0;
  virtual void orderOut() = 0;
  // Draws the frame's look.
  virtual void showLook(const PanelLook& look) = 0;
};

// The panel's presentation in time: reveal and hide animations stepped by a
// frame ticker on the loop that runs only while something moves, and the
// window frame following the content's size (growing at once, shrinking
// 0.4 s later). A present during the hide keeps the content and position.
class PanelPresenter {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60;
  static constexpr double kShrinkDelaySeconds = 0.4;
  static constexpr double kSlideInPoints = 10;
  static constexpr double kCollapsedUnroll = 0.001;

  PanelPresenter(MainLoop& loop, const ReduceMotionSetting& reduceMotion, PanelSurface& surface);
  ~PanelPresenter();
  PanelPresenter(const PanelPresenter&) = delete;
  PanelPresenter& operator=(const PanelPresenter&) = delete;

  bool isPresented() const { return isPresented_; }
  bool hasUsedKeyboard() const { return hasUsedKeyboard_; }
  // Content exists and the window is out: from present to the end of the hide.
  bool hasContent() const { return hasContent_; }
  bool isAnimating() const { return ticker_ != 0; }
  std::optional<ScreenRect> frame() const { return frame_; }
  // The anchor of the content shown now (or last shown).
  std::optional<PanelAnchor> anchor() const { return anchor_; }

  // `anchor` and `isComposited` are used only when new content is built.
  void present(const PanelRequest& request, const PanelAnchor& anchor, bool isComposited);
  void dismiss();
  void keyPressed() { hasUsedKeyboard_ = true; }
  // The content reported its size; the frame follows on the next turn.
  void contentSizeChanged(PanelSize size);

  PanelLook look() const;

 private:
  void place(bool animated);
  void applyFrame(const ScreenRect& frame);
  void startTicker();
  void tick();
  void finishHide();
  void cancelShrink();

  MainLoop& loop_;                           // non-owned
  const ReduceMotionSetting& reduceMotion_;  // non-owned
  PanelSurface& surface_;                    // non-owned
  bool isPresented_ = false;
  bool hasUsedKeyboard_ = false;
  bool hasContent_ = false;
  bool isComposited_ = true;
  AnimatedValue shape_;    // 1 when the panel shape is revealed
  AnimatedValue content_;  // 1 when the content is faded in
  std::optional<PanelAnchor> anchor_;
  std::optional<PanelSize> measuredSize_;
  std::optional<ScreenRect> frame_;
  MainLoop::TaskId ticker_ = 0;
  MainLoop::TaskId shrinkTask_ = 0;
  MainLoop::TaskId placeTask_ = 0;
};

}  // namespace voltaro
