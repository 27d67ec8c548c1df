#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "base/MainLoop.h"
#include "settings/PairingCodeModel.h"
#include "settings/SettingsPaneModel.h"

class QVBoxLayout;

namespace voltaro {

// The settings pane: every control acts at once; Return runs Done. Redraws
// (posted on the loop) when the source reports a change.
class SettingsPaneView final : public QWidget {
 public:
  SettingsPaneView(MainLoop& loop, SettingsSource& source, std::function<void()> close, QWidget* parent = nullptr);
  ~SettingsPaneView() override;

  // Re-reads the source; call when what it reports changed.
  void refresh();
  bool showsCode() const { return showsCode_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void scheduleRefresh();

  MainLoop& loop_;
  SettingsSource& source_;
  std::function<void()> close_;
  std::unique_ptr<ChargeLimitFlow> chargeLimit_;
  PairingCodeModel pairingModel_;
  bool showsCode_ = false;
  bool showedLimitPicker_ = false;
  MainLoop::TaskId pendingRefresh_ = 0;
  SettingsSource::ObserverId sourceObserver_ = 0;
  QWidget* content_ = nullptr;
  QVBoxLayout* outer_;
  Lifetime lifetime_;
};

// The panel's settings factory (BatteryPanelDependencies::makeSettings): a new
// pane, with fresh view state, at every opening.
std::function<QWidget*(std::function<void()> close)> settingsPaneFactory(MainLoop& loop, SettingsSource& source);

}  // namespace voltaro
