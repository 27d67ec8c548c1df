#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/MainLoop.h"
#include "base/UserDefaults.h"
#include "coordinator/MacModel.h"
#include "tray/MenuBarImage.h"
#include "tray/PercentageSetting.h"
#include "tray/StatusPanel.h"
#include "tray/TrayItem.h"
#include "system/LowPowerMode.h"

namespace voltaro {

// Everything the controller reads and drives; all outlive it.
struct StatusItemDependencies {
  MainLoop& loop;
  UserDefaults& defaults;
  MacModel& model;  // read only
  LowPowerMode& lowPowerMode;
  TrayItem& tray;
  StatusPanel& panel;
};

// Keeps the tray item's glyph, title and tooltip in step with the computer's
// reading, Low Power Mode and the display settings, and decides when the
// panel opens, takes the keyboard and closes: on a click of the item, on
// hover (only where the tray reports hover and "opensOnHover" is on), on a
// click elsewhere, on Escape and when the application loses the keyboard.
// Reads the model, never changes it. Main thread only; one per process.
class StatusItemController {
 public:
  // How long the pointer may be away from both the item and the panel before
  // a hover close.
  static constexpr double kHoverCloseDelaySeconds = 0.06;

  explicit StatusItemController(StatusItemDependencies deps);
  ~StatusItemController();
  StatusItemController(const StatusItemController&) = delete;
  StatusItemController& operator=(const StatusItemController&) = delete;

  // The settings the item was last drawn with.
  PercentageSetting shownPercentage() const { return shownPercentage_; }
  bool shownBolt() const { return shownBolt_; }
  // The open panel was opened or taken over by a click and has the keyboard.
  bool isFocused() const { return isFocused_; }
  bool hasPendingClose() const { return closeTask_.has_value(); }

  // A click on the item: closes a focused panel, takes over a hover-opened
  // one, else opens and focuses.
  void itemClicked(std::optional<ScreenPoint> at);
  void openPanel(const PanelRequest& request);
  // Only while presented and not yet focused.
  void focusPanel();
  void closePanel();
  // The pointer is now inside or outside the panel or the item; `opens` lets
  // an entry reopen a panel that is fading out.
  void pointerChanged(bool isInside, bool opens);

  // "Quit Voltaro" from the item's menu; set by the application.
  std::function<void()> onQuit;

 private:
  // Draws from the current values; `renewsTracking` records the Low Power Mode
  // state this drawing depended on.
  void refreshItem(bool renewsTracking);
  void refreshToolTip();
  void applyItem(const MenuBarImage& image, const MenuBarSettings& settings);
  void scheduleRedraw();
  void scheduleToolTip();
  void defaultsChanged();
  bool hoverIsEnabled() const;
  void pointerEnteredItem();
  void pointerExitedItem();
  void startDelayedClose();
  void cancelDelayedClose();
  bool isPointerOverItemOrPanel() const;

  StatusItemDependencies deps_;
  bool isFocused_ = false;
  std::optional<MainLoop::TaskId> closeTask_;
  PercentageSetting shownPercentage_ = PercentageSetting::outside;
  bool shownBolt_ = true;
  // Isn't polled: the tray and the panel report the pointer's moves.
  bool pointerIsOverItem_ = false;
  bool pointerIsOverPanel_ = false;
  // Low Power Mode's state as the last drawing read it; none when the drawing
  // did not depend on it (no reading).
  std::optional<bool> drawnLowPowerIsOn_;
  std::optional<MainLoop::TaskId> redrawTask_;
  std::optional<MainLoop::TaskId> toolTipTask_;
  std::optional<std::vector<std::string>> shownToolTip_;
  std::optional<MenuBarImage> shownImage_;  // last given to the tray
  MacModel::ObserverId modelObserver_ = 0;
  LowPowerMode::ObserverId lowPowerObserver_ = 0;
  UserDefaults::ObserverId defaultsObserver_ = 0;
  Lifetime lifetime_;
};

}  // namespace voltaro
