#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/MainLoop.h"
#include "glyphs/ReduceMotion.h"
#include "panel/PanelContent.h"
#include "panel/PanelPresenter.h"
#include "tray/StatusPanel.h"

namespace voltaro {

class PanelChrome;

// How the panel window is made; chosen once, at start.
enum class PanelWindowKind {
  // X11: an override-redirect popup that grabs the pointer and keyboard, so
  // Escape reaches it and a press outside comes to it (and goes no further).
  popup,
  // XWayland: an override-redirect window of the normal type that grabs the
  // pointer and keyboard as a popup does. The compositor shows it where it is
  // put, undecorated, and gives XWayland the keyboard when it maps (it
  // withholds that from menus and popups); the grab then brings the keys
  // (wlroots takes back any focus an X client sets itself) and presses on
  // other X windows. Presses on Wayland windows never reach it.
  unmanagedWindow,
  // Native Wayland: a frameless window of a fixed size, which tiling
  // compositors float; the compositor places it. It learns of clicks
  // elsewhere by losing the keyboard.
  toolWindow,
};

struct PanelWindowOptions {
  PanelWindowKind kind = PanelWindowKind::toolWindow;
  // Whether translucent windows are blended; asked at every presentation.
  // Unset: composited.
  std::function<bool()> isComposited;
  // The embedded tray icon's window, where the tray works that way.
  std::function<std::optional<ScreenRect>()> iconGeometry;
  // What the desktop's bars leave free, where the screens don't tell
  // (XWayland on sway); empty when unknown.
  std::function<std::vector<ScreenRect>()> workAreas;
  // Whether the pointer's position can stand in for the tray's (X11 only).
  bool anchorsAtPointer = false;
  // Native Wayland: activation goes through the token the tray passed on.
  bool activatesWithToken = false;
  // Called once the content of a hidden panel is gone: the moment to hand
  // the memory it freed back to the system.
  std::function<void()> contentDropped;
};

// The drop-down panel window: our own chrome around content built fresh for
// every presentation, placed under the tray, revealed and hidden by the
// presenter. One exists for the life of the process; main thread only.
class PanelWindow final : public StatusPanel, private PanelSurface, private QObject {
 public:
  PanelWindow(MainLoop& loop, const ReduceMotionSetting& reduceMotion, PanelContentFactory makeContent,
              PanelWindowOptions options);
  ~PanelWindow() override;
  PanelWindow(const PanelWindow&) = delete;
  PanelWindow& operator=(const PanelWindow&) = delete;

  bool isPresented() const override { return presenter_.isPresented(); }
  bool hasUsedKeyboard() const override { return presenter_.hasUsedKeyboard(); }
  void present(const PanelRequest& request) override;
  void dismiss() override;
  void makeKeyAndFront() override;
  // The window's geometry as the window system reports it.
  std::optional<ScreenRect> frame() const override;

  // Native Wayland: the activation token the tray host handed over with the
  // click; used by the next makeKeyAndFront, then dropped.
  void setActivationToken(std::string token) { activationToken_ = std::move(token); }

  // For tools and tests: the top-level widget, the content shown now, the
  // presentation state.
  QWidget* window() const;
  PanelContent* content() const { return content_.get(); }
  const PanelPresenter& presenter() const { return presenter_; }
  PanelWindowKind kind() const { return options_.kind; }

 private:
  // PanelSurface
  void buildContent(const PanelRequest& request) override;
  void dropContent() override;
  PanelSize idealContentSize() const override;
  void setFrame(const ScreenRect& frame) override;
  void orderFront() override;
  void orderOut() override;
  void showLook(const PanelLook& look) override;

  bool eventFilter(QObject* watched, QEvent* event) override;
  bool belongsToPanel(QObject* object) const;
  void layoutChrome();
  // A popup holds the pointer and keyboard while presented, not while hiding.
  void setGrabbed(bool grabbed);
  void reportIdealSize();

  MainLoop& loop_;  // non-owned
  PanelContentFactory makeContent_;
  PanelWindowOptions options_;
  std::unique_ptr<QWidget> window_;
  PanelChrome* chrome_ = nullptr;  // owned by window_
  std::unique_ptr<PanelContent> content_;
  PanelPresenter presenter_;
  std::optional<ScreenPoint> lastTrayHostAnchor_;
  int heightLimit_ = QWIDGETSIZE_MAX;
  std::string activationToken_;
  bool isPointerInside_ = false;
  Lifetime lifetime_;
};

}  // namespace voltaro
