/*
 * Runs the panel's reveal and hide as two animated values, one for the window's shape and one for
 * its content, and keeps the window frame in step with the content's size. present builds content
 * if there is none; like dismiss, it then sets new targets and starts the ticker. Each tick draws
 * the current look and, once a hide has ended, finishHide takes the window out and drops the
 * content. hasContent_ therefore stays true after isPresented_ turns false, until the hide is
 * over. A task id of 0 means that no such task is pending.
 */
#include "panel/PanelPresenter.h"

#include <algorithm>

namespace voltaro {
namespace {

constexpr double kContentDelaySeconds = 0.06;
// Heights closer than this count as unchanged (no delayed shrink).
constexpr double kShrinkToleranceInPoints = 0.5;

// With reduced motion a plain ease is enough, because look() then turns the shape value into a
// fade.
MotionCurve revealShape(bool reduce) {
  return reduce ? MotionCurve::eased(EaseCurve::easeOut, 0.2) : MotionCurve::springing(0.5, 0.92);
}
MotionCurve revealContent(bool reduce) {
  return MotionCurve::eased(EaseCurve::easeOut, reduce ? 0.2 : 0.3, kContentDelaySeconds);
}
MotionCurve hideContent(bool reduce) { return MotionCurve::eased(EaseCurve::easeIn, reduce ? 0.15 : 0.2); }
MotionCurve hideShape(bool reduce) {
  return reduce ? MotionCurve::eased(EaseCurve::easeOut, 0.2) : MotionCurve::springing(0.32, 1);
}

}  // namespace

PanelPresenter::PanelPresenter(MainLoop& loop, const ReduceMotionSetting& reduceMotion, PanelSurface& surface)
    : loop_(loop), reduceMotion_(reduceMotion), surface_(surface) {}

PanelPresenter::~PanelPresenter() {
  // The tasks capture this, so none may stay in the loop after destruction.
  for (MainLoop::TaskId id : {ticker_, shrinkTask_, placeTask_}) {
    if (id != 0) loop_.cancel(id);
  }
}

void PanelPresenter::present(const PanelRequest& request, const PanelAnchor& anchor, bool isComposited) {
  isPresented_ = true;
  hasUsedKeyboard_ = false;
  // Skipped while a hide is still running, so both values turn back from where they stand: a shape
  // at 0.4 goes on to 1 without first jumping to 0.
  if (!hasContent_) {
    shape_.jump(0);
    content_.jump(0);
    // Cleared before buildContent, so that a size reported during that call is kept.
    measuredSize_.reset();
    anchor_ = anchor;
    isComposited_ = isComposited;
    surface_.buildContent(request);
    hasContent_ = true;
    // Frame and collapsed look are set before the window is ordered in, or it could first appear
    // in an old place or state.
    place(false);
    surface_.showLook(look());
    surface_.orderFront();
  }
  const bool reduce = reduceMotion_.reducesMotion();
  const AbsoluteTime now = loop_.now();
  shape_.animate(1, revealShape(reduce), now);
  content_.animate(1, revealContent(reduce), now);
  startTicker();
}

void PanelPresenter::dismiss() {
  // A repeated call would restart the fade from its current value and lengthen the hide.
  if (!isPresented_) return;
  isPresented_ = false;
  const bool reduce = reduceMotion_.reducesMotion();
  const AbsoluteTime now = loop_.now();
  content_.animate(0, hideContent(reduce), now);
  shape_.animate(0, hideShape(reduce), now);
  startTicker();
}

void PanelPresenter::contentSizeChanged(PanelSize size) {
  if (measuredSize_ == size) return;
  measuredSize_ = size;
  // Several reports before the task runs end in one placement, made with the last size.
  if (placeTask_ != 0) loop_.cancel(placeTask_);
  placeTask_ = loop_.post([this] {
    placeTask_ = 0;
    if (hasContent_) place(true);
  });
}

PanelLook PanelPresenter::look() const {
  const AbsoluteTime now = loop_.now();
  const double shape = shape_.value(now);
  PanelLook look;
  look.contentOpacity = std::clamp(content_.value(now), 0.0, 1.0);
  // Follows the target, not the value, so it flips as soon as present or dismiss is called.
  look.isContentShown = content_.target() > 0;
  look.reducesMotion = reduceMotion_.reducesMotion();
  look.hangsFromTop = anchor_ ? anchor_->hangsFromTop() : true;
  look.isComposited = isComposited_;
  if (!isComposited_) return look;  // the window itself neither unrolls nor fades
  if (look.reducesMotion) {
    look.windowOpacity = std::clamp(shape, 0.0, 1.0);
  } else {
    // Shape 0.5 gives an unroll of 0.5005 and a slide of 5 points. The max catches a spring
    // dipping below 0; an overshoot above 1 passes through.
    look.unroll = std::max(kCollapsedUnroll, kCollapsedUnroll + (1 - kCollapsedUnroll) * shape);
    look.slideInPoints = kSlideInPoints * (1 - shape);
  }
  return look;
}

void PanelPresenter::place(bool animated) {
  if (!anchor_) return;
  PanelSize size = measuredSize_.value_or(PanelSize{});
  if (size.width < 1 || size.height < 1) size = surface_.idealContentSize();
  const ScreenRect next = PanelPlacement::frame(*anchor_, size);
  // A pending shrink carries an older frame and would overwrite this one later.
  cancelShrink();
  const bool shrinks = frame_ && next.height < frame_->height - kShrinkToleranceInPoints;
  if (animated && isComposited_ && shrinks) {
    // The content animates smaller inside the old frame; cut it down after.
    shrinkTask_ = loop_.post(
        [this, next] {
          shrinkTask_ = 0;
          applyFrame(next);
        },
        kShrinkDelaySeconds);
    return;
  }
  applyFrame(next);
}

void PanelPresenter::applyFrame(const ScreenRect& frame) {
  frame_ = frame;
  surface_.setFrame(frame);
}

void PanelPresenter::startTicker() {
  // A present during the hide finds the ticker running and must not add a second.
  if (ticker_ == 0) ticker_ = loop_.repeat(kFrameSeconds, [this] { tick(); });
}

void PanelPresenter::tick() {
  const AbsoluteTime now = loop_.now();
  const bool moving = shape_.isMoving(now) || content_.isMoving(now);
  // Drawn before the ticker can stop, so the look at rest is the one left on the window.
  surface_.showLook(look());
  // Without a compositor the window shows no shape motion: it goes once the
  // content has faded.
  const bool hideDone = isComposited_ ? !shape_.isMoving(now) : !content_.isMoving(now);
  if (hideDone && !isPresented_ && hasContent_) finishHide();
  // Without a compositor the shape may still be moving after the window is out; the ticker runs on
  // until both values rest.
  if (!moving && ticker_ != 0) {
    loop_.cancel(ticker_);
    ticker_ = 0;
  }
}

void PanelPresenter::finishHide() {
  // Pending frame work is cancelled first, so no late setFrame reaches the hidden window. anchor_
  // and frame_ keep their last values.
  cancelShrink();
  if (placeTask_ != 0) loop_.cancel(placeTask_);
  placeTask_ = 0;
  surface_.orderOut();
  surface_.dropContent();
  hasContent_ = false;
}

void PanelPresenter::cancelShrink() {
  if (shrinkTask_ != 0) loop_.cancel(shrinkTask_);
  shrinkTask_ = 0;
}

}  // namespace voltaro
