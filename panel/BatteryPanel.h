#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/MainLoop.h"
#include "panel/PanelContent.h"
#include "panel/PanelContentModel.h"
#include "panel/PanelStyle.h"
#include "glyphs/ReduceMotion.h"
#include "glyphs/SymbolSet.h"

class QVBoxLayout;
class QScrollArea;

namespace voltaro {

class RevealView;
class DeviceRowView;
class AccessoryRowView;
class TimeLeftView;
class FooterView;
class HistoryChartView;

// What the panel needs besides its model's source.
struct BatteryPanelDependencies {
  MainLoop& loop;
  PanelSource& source;
  const ReduceMotionSetting& reduceMotion;
  SymbolSet& symbols;
  // Builds the settings page shown in place of the list; `close` returns to
  // the list. Without it the settings flag changes but the list stays.
  std::function<QWidget*(std::function<void()> close)> makeSettings;
  // Builds the pairing code block the list shows while no phone is paired;
  // `isSaved` false adds the warning. Without it the list leaves the block out.
  std::function<QWidget*(const Pairing& pairing, bool isSaved)> makePairingCode;
};

// The panel's content: the device rows, the accessories, the time left, the
// pairing code's place and the footer, built fresh for every opening and
// painted from the PanelContentModel's list. The list and the settings pane
// scroll inside it when they are taller than the room the screen leaves.
class BatteryPanel final : public PanelContent {
 public:
  explicit BatteryPanel(BatteryPanelDependencies deps, QWidget* parent = nullptr);
  ~BatteryPanel() override;

  QSize idealSize() const override;
  void setHeightLimit(int pixels) override;
  void setReveal(const PanelReveal& reveal) override;
  void showSettings() override { model_->showSettings(); }

  PanelContentModel& model() { return *model_; }
  const PanelStyle& style() const { return style_; }
  // For tests: the device row of `kind`, and how often its glyph pulsed.
  int pulsesOf(DeviceKind kind) const;
  // Whether any animation still moves; the frame ticker runs only then.
  bool isAnimating() const;
  // For tests: the chart unfolded under a row, none when no chart is open.
  HistoryChartView* openChart() const { return chart_; }

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void refresh();
  void startTicker();
  void tick();
  // Any row with a history key unfolds its chart on a click or Return.
  void hookChart(RevealView* row, const std::optional<HistoryKey>& key);
  // Brings the unfolded chart in line with the list's: folds the one that
  // went, unfolds the new one under its row.
  void syncChart(bool animated);
  void dropFoldedCharts();
  BatteryPanelDependencies deps_;
  std::unique_ptr<PanelContentModel> model_;
  PanelStyle style_;
  PanelReveal reveal_{false, false};
  // The list or the settings, in a scroll area that scrolls only when they
  // are taller than the height limit.
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* layout_ = nullptr;  // body_'s
  int heightLimit_ = QWIDGETSIZE_MAX;
  QWidget* list_ = nullptr;
  QWidget* settings_ = nullptr;
  std::map<DeviceKind, DeviceRowView*> deviceRows_;
  std::vector<RevealView*> views_;  // every item of the list
  std::vector<DeviceRowView*> deviceViews_;
  std::vector<AccessoryRowView*> accessoryViews_;
  TimeLeftView* timeLeftView_ = nullptr;
  FooterView* footerView_ = nullptr;
  std::map<HistoryKey, RevealView*> chartRows_;  // the rows that unfold a chart
  HistoryChartView* chart_ = nullptr;            // the open chart
  std::vector<HistoryChartView*> foldingCharts_;
  PanelList shape_;                  // the list the views were built for
  MainLoop::TaskId ticker_ = 0;
};

}  // namespace voltaro
