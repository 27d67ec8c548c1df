#pragma once

#include <QWidget>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>

#include "alerts/BatteryHistory.h"
#include "base/MainLoop.h"
#include "base/UserDefaults.h"
#include "coordinator/MacModel.h"
#include "linux/tray/LinuxTrayItem.h"
#include "panel/ModelPanelSource.h"
#include "panel/PanelWindow.h"
#include "glyphs/ReduceMotion.h"
#include "panel/SettingsPages.h"
#include "tray/StatusItemController.h"
#include "glyphs/SymbolSet.h"
#include "tray/TrayIconRenderer.h"
#include "power/MacBattery.h"
#include "system/LowPowerMode.h"

namespace voltaro {

// What the tray item and the panel are built over; all outlive the parts.
struct StatusItemServices {
  MainLoop& loop;
  UserDefaults& defaults;
  MacModel& model;
  const MacBattery& battery;
  BatteryHistory& history;
  LowPowerMode& lowPower;
  SettingsPages& settingsPages;
  TrayIconRenderer& renderer;
  const ReduceMotionSetting& reduceMotion;
  SymbolSet& symbols;
  // Asks an administrator to enable the Low Power Mode helper.
  std::function<void()> openApproval;
  // Ends the application the way SIGTERM does.
  std::function<void()> quit;
  // The settings page the panel shows in place of its list; may be empty.
  std::function<QWidget*(std::function<void()> close)> makeSettings;
  // Where the tray item writes its picture as named icons; none for pixmaps only.
  std::optional<std::filesystem::path> trayIconFolder;
};

// The tray item, the one panel window and the panel's source, and the
// controller between them. Needs the QApplication; main thread only.
class StatusItemParts {
 public:
  explicit StatusItemParts(StatusItemServices services);
  ~StatusItemParts();
  StatusItemParts(const StatusItemParts&) = delete;
  StatusItemParts& operator=(const StatusItemParts&) = delete;

  // The controller over these parts; the parts must outlive it.
  std::unique_ptr<StatusItemController> makeController();

  // Opens the panel and gives it the keyboard, as a second launch asks;
  // `activationToken` (may be empty) lets it raise itself on Wayland.
  void showPanel(StatusItemController& controller, const std::string& activationToken);
  // The tray menu's "Settings…", as the desktop's settings action asks.
  void showSettings(const std::string& activationToken);

  LinuxTrayItem& tray() { return *tray_; }
  PanelWindow& panel() { return *panel_; }

 private:
  std::unique_ptr<PanelContent> makeContent(const PanelRequest& request);
  PanelWindowOptions panelOptions();

  StatusItemServices services_;
  ModelPanelSource source_;
  std::unique_ptr<LinuxTrayItem> tray_;
  std::unique_ptr<PanelWindow> panel_;
};

}  // namespace voltaro
