/*
 * Ties the tray item and the panel to the model, Low Power Mode and the stored settings through
 * callbacks set in the constructor. Model and Low Power Mode changes post a refresh to the main
 * loop, while setting changes redraw at once; both compare with what was last shown before calling
 * the tray. Clicks and pointer moves lead to openPanel, focusPanel and closePanel: hover opens
 * without the keyboard, a click takes it, and leaving starts a delayed close. Each kind of task is
 * pending at most once, its id held in an optional that the task clears when it runs.
 */
#include "tray/StatusItemController.h"

#include "tray/MenuBarRules.h"

namespace voltaro {

StatusItemController::StatusItemController(StatusItemDependencies deps) : deps_(deps) {
  StatusPanel& panel = deps_.panel;
  panel.onMouseDown = lifetime_.guard([this] { focusPanel(); });
  panel.onCancel = lifetime_.guard([this] { closePanel(); });
  panel.onPointerChange = lifetime_.guard([this](bool isInside) {
    // Recorded before pointerChanged, which returns early while hover is off; the delayed close
    // reads this flag later.
    pointerIsOverPanel_ = isInside;
    pointerChanged(isInside, true);
  });
  // The tray's own clicks come through onClick, never as clicks elsewhere.
  panel.onOutsideClick = lifetime_.guard([this] { closePanel(); });
  panel.onResignKey = lifetime_.guard([this](bool isApplicationActive) {
    // The keyboard may move to another window of ours (a sheet) and back.
    if (isFocused_ && !isApplicationActive) closePanel();
  });

  TrayItem& tray = deps_.tray;
  tray.onClick = lifetime_.guard([this](std::optional<ScreenPoint> at) { itemClicked(at); });
  tray.onPointerEnter = lifetime_.guard([this] { pointerEnteredItem(); });
  tray.onPointerExit = lifetime_.guard([this] { pointerExitedItem(); });
  tray.onOpenRequested = lifetime_.guard([this] { itemClicked(std::nullopt); });
  tray.onSettingsRequested = lifetime_.guard([this] {
    // Presents again even if a panel is already open, so it switches to the settings. openPanel
    // clears isFocused_, without which focusPanel would return early.
    openPanel(PanelRequest{std::nullopt, true});
    focusPanel();
  });
  tray.onQuitRequested = lifetime_.guard([this] {
    if (onQuit) onQuit();
  });

  // Nothing has been shown yet, so neither comparison can skip these first calls; even an empty
  // list of tooltip lines reaches the tray.
  refreshItem(true);
  refreshToolTip();
  modelObserver_ = deps_.model.addObserver(lifetime_.guard([this](ModelField field) {
    switch (field) {
      case ModelField::reading:
        scheduleRedraw();
        scheduleToolTip();
        break;
      case ModelField::snapshot:
      case ModelField::settings:
        scheduleToolTip();
        break;
      case ModelField::bluetoothStatus:
      case ModelField::pairing:
      case ModelField::hasPairedPhone:
      case ModelField::isPairingSaved:
      case ModelField::desktopLacksBatteryReports:
        break;
    }
  }));
  // The recorded state is empty when the last drawing had no reading. A switch then needs no
  // redraw, and a reading that arrives later schedules its own.
  lowPowerObserver_ = deps_.lowPowerMode.addObserver(lifetime_.guard([this] {
    // It also reports helper and switching changes; only isOn is drawn.
    if (drawnLowPowerIsOn_ && *drawnLowPowerIsOn_ != deps_.lowPowerMode.isOn()) scheduleRedraw();
  }));
  defaultsObserver_ = deps_.defaults.addObserver(lifetime_.guard([this](const std::string&) { defaultsChanged(); }));
}

StatusItemController::~StatusItemController() {
  deps_.model.removeObserver(modelObserver_);
  deps_.lowPowerMode.removeObserver(lowPowerObserver_);
  deps_.defaults.removeObserver(defaultsObserver_);
  // Waiting tasks capture this object, so they are cancelled before it goes.
  for (const auto& task : {closeTask_, redrawTask_, toolTipTask_}) {
    if (task) deps_.loop.cancel(*task);
  }
}

void StatusItemController::refreshItem(bool renewsTracking) {
  const std::optional<BatteryReading>& reading = deps_.model.reading();
  // Without a reading the picture does not depend on Low Power Mode.
  const std::optional<bool> lowPowerIsOn = reading ? std::optional<bool>(deps_.lowPowerMode.isOn()) : std::nullopt;
  if (renewsTracking) drawnLowPowerIsOn_ = lowPowerIsOn;
  const MenuBarSettings settings = menuBarSettings(deps_.defaults);
  applyItem(menuBarImage(reading, lowPowerIsOn.value_or(false), settings), settings);
}

void StatusItemController::applyItem(const MenuBarImage& image, const MenuBarSettings& settings) {
  // Recorded before the early return below: without a reading, a new percentage setting gives the
  // same plug picture, yet defaultsChanged must compare with the new setting next time.
  shownPercentage_ = settings.percentage;
  shownBolt_ = settings.showsChargingBolt;
  // The heartbeat's new reading with the old level and state changes nothing
  // on screen, so the tray hears nothing of it.
  if (shownImage_ && looksSame(*shownImage_, image)) return;
  shownImage_ = image;
  deps_.tray.setImage(image);
}

void StatusItemController::refreshToolTip() {
  std::vector<std::string> lines =
      trayToolTipLines(deps_.model.readings(), deps_.model.settings().hiddenDevices, deps_.model.computerName(),
                       deps_.model.snapshot().desktopDevices, deps_.model.settings().hiddenAccessories);
  if (shownToolTip_ == lines) return;
  deps_.tray.setToolTip(lines);
  shownToolTip_ = std::move(lines);
}

void StatusItemController::scheduleRedraw() {
  // Changes before the redraw runs are drawn together, with the latest values.
  if (redrawTask_) return;
  redrawTask_ = deps_.loop.post(lifetime_.guard([this] {
    // Cleared first, so that a change arriving during the refresh can post another task.
    redrawTask_.reset();
    refreshItem(true);
  }));
}

void StatusItemController::scheduleToolTip() {
  if (toolTipTask_) return;
  toolTipTask_ = deps_.loop.post(lifetime_.guard([this] {
    toolTipTask_.reset();
    refreshToolTip();
  }));
}

void StatusItemController::defaultsChanged() {
  const MenuBarSettings current = menuBarSettings(deps_.defaults);
  // Runs for a change of any key. The hover setting needs nothing here, since hoverIsEnabled reads
  // it afresh on each call.
  if (current.percentage == shownPercentage_ && current.showsChargingBolt == shownBolt_) return;
  refreshItem(false);
}

void StatusItemController::itemClicked(std::optional<ScreenPoint> at) {
  if (deps_.panel.isPresented()) {
    if (isFocused_) {
      closePanel();
    } else {
      focusPanel();  // take over a panel opened by hover
    }
    return;
  }
  openPanel(PanelRequest{at, false});
  if (deps_.panel.isPresented() && !isFocused_) focusPanel();
}

void StatusItemController::openPanel(const PanelRequest& request) {
  isFocused_ = false;
  // The item's tooltip would stand over the panel's top rows.
  deps_.tray.setToolTipHidden(true);
  deps_.panel.present(request);
}

void StatusItemController::focusPanel() {
  if (!deps_.panel.isPresented() || isFocused_) return;
  isFocused_ = true;
  deps_.panel.makeKeyAndFront();
}

void StatusItemController::closePanel() {
  // A close left pending could otherwise hit a panel opened shortly afterwards.
  cancelDelayedClose();
  isFocused_ = false;
  // A hidden panel can't be under the pointer; it reports the next entry.
  pointerIsOverPanel_ = false;
  // Must be read before dismiss, which clears it; otherwise the tooltip would stay hidden after
  // the panel closes.
  const bool wasPresented = deps_.panel.isPresented();
  deps_.panel.dismiss();
  if (wasPresented) deps_.tray.setToolTipHidden(false);
}

bool StatusItemController::hoverIsEnabled() const {
  return deps_.tray.supportsHover() && opensOnHover(deps_.defaults);
}

void StatusItemController::pointerEnteredItem() {
  pointerIsOverItem_ = true;
  if (!hoverIsEnabled()) return;
  cancelDelayedClose();
  if (!deps_.panel.isPresented()) openPanel(PanelRequest{});
}

void StatusItemController::pointerExitedItem() {
  pointerIsOverItem_ = false;
  pointerChanged(false, true);
}

void StatusItemController::pointerChanged(bool isInside, bool opens) {
  if (!hoverIsEnabled()) return;
  if (isInside) {
    cancelDelayedClose();
    // It may be fading out after a close.
    if (opens && !deps_.panel.isPresented()) openPanel(PanelRequest{});
    return;
  }
  // A close already pending keeps its first deadline. A focused panel closes this way too, as long
  // as no key was pressed in it.
  if (deps_.panel.isPresented() && !deps_.panel.hasUsedKeyboard() && !closeTask_) startDelayedClose();
}

void StatusItemController::startDelayedClose() {
  closeTask_ = deps_.loop.post(lifetime_.guard([this] {
                                 closeTask_.reset();
                                 // Asked again because things can change during the delay. If the
                                 // panel reports the pointer's entry before the item reports its
                                 // exit, no later entry cancels the task, and this check alone
                                 // keeps the panel open.
                                 if (deps_.panel.hasUsedKeyboard() || isPointerOverItemOrPanel()) return;
                                 closePanel();
                               }),
                               kHoverCloseDelaySeconds);
}

void StatusItemController::cancelDelayedClose() {
  if (!closeTask_) return;
  deps_.loop.cancel(*closeTask_);
  closeTask_.reset();
}

bool StatusItemController::isPointerOverItemOrPanel() const {
  return pointerIsOverItem_ || (deps_.panel.isPresented() && pointerIsOverPanel_);
}

}  // namespace voltaro
