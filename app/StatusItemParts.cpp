/*
 * Wires the tray item, the panel window and the panel's data source together. A click goes from
 * the tray through the controller to the window, which calls back here for its content; a change
 * in the source goes the other way, to whatever content is up. An activation token has to reach
 * the panel before the step that opens or focuses it.
 */
#include "app/StatusItemParts.h"

#include <cstdlib>

#include "linux/panel/PanelSession.h"
#include "panel/BatteryPanel.h"
#include "settings/PairingCodeView.h"

namespace voltaro {
namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

// The members are built from `services_`, since the parameter has been moved from by then.
// `panelOptions()` runs while `panel_` is still being made, so it may use `services_` but not the
// panel.
StatusItemParts::StatusItemParts(StatusItemServices services)
    : services_(std::move(services)),
      source_(ModelPanelSourceDependencies{services_.model, services_.battery, services_.history, services_.defaults,
                                           services_.lowPower, services_.settingsPages, services_.openApproval,
                                           services_.quit}),
      tray_(std::make_unique<LinuxTrayItem>(QDBusConnection::sessionBus(), services_.renderer, services_.loop,
                                            LinuxTrayItem::xembedFallback(services_.renderer, services_.loop),
                                            SniTrayItem::Options{services_.trayIconFolder})),
      panel_(std::make_unique<PanelWindow>(
          services_.loop, services_.reduceMotion, [this](const PanelRequest& request) { return makeContent(request); },
          panelOptions())) {
  // The content is looked up at each change, because the panel may have none or another type; the
  // cast then gives null and the change is dropped.
  source_.onChange = [this] {
    if (auto* content = dynamic_cast<BatteryPanel*>(panel_->content())) content->model().sourceChanged();
  };
}

PanelWindowOptions StatusItemParts::panelOptions() {
  PanelWindowOptions options = PanelSession::current().windowOptions(services_.loop, environmentValue("SWAYSOCK"));
  // Opened from the menu before any click, the panel hangs from an XEmbed icon.
  options.iconGeometry = [this] { return tray_->embeddedIconGeometry(); };
  return options;
}

StatusItemParts::~StatusItemParts() {
  // The window's content reads the source: it goes first.
  panel_.reset();
  // After the panel, whose icon geometry callback reads `tray_`.
  tray_.reset();
}

std::unique_ptr<PanelContent> StatusItemParts::makeContent(const PanelRequest& request) {
  auto content = std::make_unique<BatteryPanel>(BatteryPanelDependencies{
      services_.loop, source_, services_.reduceMotion, services_.symbols, services_.makeSettings,
      pairingBlockFactory(services_.loop)});
  if (request.showsSettings) content->model().showSettings();
  return content;
}

std::unique_ptr<StatusItemController> StatusItemParts::makeController() {
  auto controller = std::make_unique<StatusItemController>(StatusItemDependencies{
      services_.loop, services_.defaults, services_.model, services_.lowPower, *tray_, *panel_});
  controller->onQuit = services_.quit;
  // A tray host on Wayland hands a token over before the click; the panel
  // raises itself with it.
  auto click = std::move(tray_->onClick);
  // Wraps the handler found once the controller exists; taken earlier, it would miss one the
  // controller installs.
  tray_->onClick = [this, click = std::move(click)](std::optional<ScreenPoint> at) {
    const std::string& token = tray_->statusNotifierItem().activationToken();
    if (!token.empty()) panel_->setActivationToken(token);
    if (click) click(at);
  };
  return controller;
}

// Each step is checked first, so a repeated launch leaves an open, focused panel as it is.
void StatusItemParts::showPanel(StatusItemController& controller, const std::string& activationToken) {
  if (!activationToken.empty()) panel_->setActivationToken(activationToken);
  if (!panel_->isPresented()) controller.openPanel(PanelRequest{});
  if (!controller.isFocused()) controller.focusPanel();
}

void StatusItemParts::showSettings(const std::string& activationToken) {
  if (!activationToken.empty()) panel_->setActivationToken(activationToken);
  if (tray_->onSettingsRequested) tray_->onSettingsRequested();
}

}  // namespace voltaro
