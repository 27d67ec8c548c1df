/*
 * Collects what the panel shows from the model, the history, Low Power Mode and the stored
 * defaults, and passes the panel's requests back to them. Observers on the first three all end in
 * changed(), which carries no data: inputs() reads everything anew on each call, so a listener
 * calls it again to get the new values.
 */
#include "panel/ModelPanelSource.h"

namespace voltaro {

ModelPanelSource::ModelPanelSource(ModelPanelSourceDependencies deps) : deps_(std::move(deps)) {
  modelObserver_ = deps_.model.addObserver([this](ModelField) { changed(); });
  historyObserver_ = deps_.history.addObserver([this] { changed(); });
  lowPowerObserver_ = deps_.lowPower.addObserver([this] { changed(); });
}

// The observers capture `this`, so they must be gone before the object is; the sources must still
// be alive here.
ModelPanelSource::~ModelPanelSource() {
  deps_.model.removeObserver(modelObserver_);
  deps_.history.removeObserver(historyObserver_);
  deps_.lowPower.removeObserver(lowPowerObserver_);
}

PanelInputs ModelPanelSource::inputs() const {
  PanelInputs in;
  const MacModel& model = deps_.model;
  in.macReading = model.reading();
  in.computerName = model.computerName();
  in.snapshot = model.snapshot();
  in.settings = model.settings();
  in.hasPairedPhone = model.hasPairedPhone();
  in.pairing = model.pairing();
  in.isPairingSaved = model.isPairingSaved();
  in.bluetoothStatus = model.bluetoothStatus();
  const LowPowerMode& lowPower = deps_.lowPower;
  in.lowPower = {lowPower.isSupported(), lowPower.isOn(), lowPower.needsApproval(), lowPower.isSwitching()};
  in.history = deps_.history.points();
  for (HistoryKey& key : deps_.history.keys()) in.historyKeys.insert(std::move(key));
  in.namedHistory = deps_.history.namedPoints();
  in.desktopLacksBatteryReports = deps_.model.desktopLacksBatteryReports();
  in.showsTimeLeft = deps_.defaults.boolValue(kShowsTimeLeftKey, true);
  in.showsOtherTimesLeft = deps_.defaults.boolValue(kShowsOtherTimesLeftKey, false);
  in.canOpenBluetoothSettings = deps_.settingsPages.canOpen(SettingsPage::bluetooth);
  return in;
}

// No observer is registered on the defaults, so this write does not by itself reach onChange.
void ModelPanelSource::setShowsOtherTimesLeft(bool shown) { deps_.defaults.set(kShowsOtherTimesLeftKey, shown); }

void ModelPanelSource::openLowPowerApproval() {
  if (deps_.openApproval) deps_.openApproval();
}

void ModelPanelSource::quit() {
  if (deps_.quit) deps_.quit();
}

void ModelPanelSource::changed() const {
  // Calling an empty std::function throws, and changes may arrive before a listener is set; those
  // are dropped.
  if (onChange) onChange();
}

}  // namespace voltaro
