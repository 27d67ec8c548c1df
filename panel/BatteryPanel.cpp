/*
 * Keeps a tree of Qt widgets in line with the list that a PanelContentModel holds. Model changes
 * arrive through onChange in refresh(), which swaps list and settings and then either updates the
 * existing views or, when the set of items differs, calls rebuild(). That choice compares the new
 * list with shape_, the one last applied. Clicks on rows go to the model, and the chart they ask
 * for comes back the same way and is placed by syncChart(). A single repeating task repaints
 * moving views; startTicker() starts it and tick() stops it once all are at rest.
 */
#include "panel/BatteryPanel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "panel/AccessoryRowView.h"
#include "panel/DeviceRowView.h"
#include "panel/FooterView.h"
#include "panel/HistoryChartView.h"
#include "panel/TimeLeftView.h"

namespace voltaro {
namespace {

constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kBleedX = RevealView::kBleedX;
constexpr double kBleedY = RevealView::kBleedY;

// Decides whether refresh() may update views in place. It compares what only rebuild() can change:
// the number and identity of the rows, the history keys their activations capture, and the pairing
// block, which has no update path. A new time left keeps the shape, but its appearing or vanishing
// does not. Equal sizes also make it valid to index the view vectors by content position.
bool sameShape(const PanelList& a, const PanelList& b) {
  if (a.devices.size() != b.devices.size() || a.accessories.size() != b.accessories.size() ||
      a.timeLeft.has_value() != b.timeLeft.has_value() || a.pairingCode != b.pairingCode ||
      a.pairingSaved != b.pairingSaved || a.batteryPluginHint != b.batteryPluginHint) {
    return false;
  }
  for (std::size_t i = 0; i < a.devices.size(); ++i) {
    if (a.devices[i].kind != b.devices[i].kind || a.devices[i].historyKey != b.devices[i].historyKey) return false;
  }
  for (std::size_t i = 0; i < a.accessories.size(); ++i) {
    if (a.accessories[i].historyKey != b.accessories[i].historyKey) return false;
  }
  return true;
}

}  // namespace

BatteryPanel::BatteryPanel(BatteryPanelDependencies deps, QWidget* parent)
    : PanelContent(parent), deps_(std::move(deps)) {
  style_ = PanelStyle::fromPalette(palette(), font());
  model_ = std::make_unique<PanelContentModel>(deps_.loop, deps_.source);
  model_->onChange = [this] { refresh(); };
  setFixedWidth(static_cast<int>(std::lround(style_.pt(panel::kWidth))));
  setFocusPolicy(Qt::StrongFocus);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::NoFocus);
  body_ = new QWidget;
  layout_ = new QVBoxLayout(body_);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // Holds body_ at the minimum size its items need, so a shorter scroll area scrolls instead of
  // squeezing them.
  layout_->setSizeConstraint(QLayout::SetMinimumSize);
  scroll_->setWidget(body_);
  // The chrome shows through (setWidget turns the body's filling on).
  scroll_->viewport()->setAutoFillBackground(false);
  body_->setAutoFillBackground(false);
  body_->installEventFilter(this);
  outer->addWidget(scroll_);
  // Must run before the first refresh(), which uses list_ without a null check.
  rebuild();

  auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
  QObject::connect(settings, &QShortcut::activated, this, [this] { model_->showSettings(); });
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  QObject::connect(quit, &QShortcut::activated, this, [this] { model_->quit(); });
}

BatteryPanel::~BatteryPanel() {
  // The repeating task captures this, so it must not outlive the panel.
  if (ticker_ != 0) deps_.loop.cancel(ticker_);
  model_->onChange = nullptr;
}

// Asks for the height of the content, capped by the limit: content 900 pixels high under a limit
// of 700 asks for 700, and the scroll area covers the rest.
QSize BatteryPanel::idealSize() const {
  const int height = std::min(layout_->sizeHint().height(), heightLimit_);
  return {static_cast<int>(std::lround(style_.pt(panel::kWidth))), height};
}

void BatteryPanel::setHeightLimit(int pixels) {
  if (pixels == heightLimit_) return;
  heightLimit_ = pixels;
  notifyIdealSizeChanged();
}

bool BatteryPanel::eventFilter(QObject* watched, QEvent* event) {
  // A change inside the list or the pane changes what the panel asks for.
  if (watched == body_ && event->type() == QEvent::LayoutRequest) notifyIdealSizeChanged();
  return PanelContent::eventFilter(watched, event);
}

void BatteryPanel::setReveal(const PanelReveal& reveal) {
  const bool wasShown = reveal_.isShown;
  // Stored before the model is told, because a rebuild set off by the model's onChange reads it to
  // decide whether new views start out shown.
  reveal_ = reveal;
  if (reveal.isShown) {
    model_->appeared();
    if (settings_) settings_->setFocus();
    else setFocus();
  } else {
    model_->disappeared();
  }
  if (reveal.isShown != wasShown) {
    // Only a real change animates. A repeated call with the same isShown still reaches the model
    // and the focus, but leaves the views alone.
    for (RevealView* view : views_) view->reveal(reveal.isShown, true);
    startTicker();
  }
}

// Zero means either that the kind has no row or that its glyph has not pulsed.
int BatteryPanel::pulsesOf(DeviceKind kind) const {
  const auto it = deviceRows_.find(kind);
  return it == deviceRows_.end() ? 0 : it->second->pulses();
}

// Stays true until the tick that finds everything at rest, so it can outlast the last movement by
// a frame.
bool BatteryPanel::isAnimating() const { return ticker_ != 0; }

void BatteryPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
    style_ = PanelStyle::fromPalette(palette(), font());
    setFixedWidth(static_cast<int>(std::lround(style_.pt(panel::kWidth))));
    rebuild();
  }
  PanelContent::changeEvent(event);
}

void BatteryPanel::paintEvent(QPaintEvent*) {}

// Handles the same two combinations as the shortcuts when they arrive as plain key presses. The
// base class gets the other keys, so they can still travel on to a parent.
void BatteryPanel::keyPressEvent(QKeyEvent* event) {
  const QKeySequence pressed(event->keyCombination());
  if (pressed.matches(QKeySequence(Qt::CTRL | Qt::Key_Comma)) == QKeySequence::ExactMatch) {
    model_->showSettings();
  } else if (pressed.matches(QKeySequence(Qt::CTRL | Qt::Key_Q)) == QKeySequence::ExactMatch) {
    model_->quit();
  } else {
    PanelContent::keyPressEvent(event);
  }
}

// Builds the whole list anew, reusing the device rows by kind. The rows are detached first,
// because deleting list_ deletes its children, and every pointer into the old tree is cleared
// before new views are made. It ends in refresh(), which sets the visibility of the new list.
void BatteryPanel::rebuild() {
  const PanelList& content = model_->content();
  const bool reduceMotion = deps_.reduceMotion.reducesMotion();
  // Device rows live on across rebuilds: their pulse watches the power state.
  for (auto& [kind, row] : deviceRows_) row->setParent(nullptr);
  std::map<DeviceKind, DeviceRowView*> keptRows;
  delete list_;  // with the charts in it
  list_ = nullptr;
  views_.clear();
  deviceViews_.clear();
  accessoryViews_.clear();
  timeLeftView_ = nullptr;
  footerView_ = nullptr;
  chartRows_.clear();
  chart_ = nullptr;
  foldingCharts_.clear();

  list_ = new QWidget(body_);
  auto* column = new QVBoxLayout(list_);
  const double margin = panel::kMargin;
  column->setContentsMargins(static_cast<int>(style_.pt(margin - kBleedX)), static_cast<int>(style_.pt(margin - kBleedY)),
                             static_cast<int>(style_.pt(margin - kBleedX)), static_cast<int>(style_.pt(margin - kBleedY)));
  // The views carry the bleed themselves, so it comes off each outer margin once and off each gap
  // twice, once per neighbour. A spacing of 10 with a vertical bleed of 3, for example, would
  // leave a gap of 4.
  column->setSpacing(static_cast<int>(std::lround(style_.pt(panel::kSpacing - 2 * kBleedY))));
  // Registers a view with the ticker through views_ and hands it to the layout, which also gives a
  // view without a parent its owner. New views take the current reveal state without animation, so
  // a rebuild in an open panel does not replay the entrance.
  const auto add = [&](RevealView* view, int order, QVBoxLayout* into) {
    view->setOrder(order);
    view->reveal(reveal_.isShown, false);
    view->onMotion = [this] { startTicker(); };
    into->addWidget(view);
    views_.push_back(view);
  };

  for (const DeviceRowContent& row : content.devices) {
    DeviceRowView* view = nullptr;
    if (const auto it = deviceRows_.find(row.kind); it != deviceRows_.end()) {
      view = it->second;
      deviceRows_.erase(it);
    } else {
      view = new DeviceRowView(style_, deps_.loop, deps_.symbols, deps_.reduceMotion);
    }
    view->setParent(list_);
    keptRows[row.kind] = view;
    view->setContent(row);
    add(view, row.revealOrder, column);
    hookChart(view, row.historyKey);
    deviceViews_.push_back(view);
  }
  // What is left here are rows whose kind is no longer listed. They have no parent, so nothing
  // else would delete them.
  for (auto& [kind, row] : deviceRows_) delete row;
  deviceRows_ = std::move(keptRows);

  if (!content.accessories.empty()) {
    add(new DividerView(style_, deps_.loop, deps_.symbols, reduceMotion, false), content.accessoryDividerOrder, column);
    QVBoxLayout* rows = column;
    // A scrolling accessory list gets a layout of its own. syncChart() relies on each row's parent
    // owning the layout the row sits in, which holds for both cases.
    if (content.accessoriesScroll) {
      auto* scroll = new QScrollArea(list_);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setFixedHeight(static_cast<int>(std::lround(style_.pt(panel::kAccessoryScrollHeight))));
      scroll->viewport()->setAutoFillBackground(false);
      auto* inner = new QWidget;
      rows = new QVBoxLayout(inner);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(column->spacing());
      scroll->setWidget(inner);
      inner->setAutoFillBackground(false);  // after setWidget, which turns it on
      column->addWidget(scroll);
    }
    for (const AccessoryRowContent& row : content.accessories) {
      auto* view = new AccessoryRowView(style_, deps_.loop, deps_.symbols, deps_.reduceMotion);
      view->setContent(row);
      add(view, row.revealOrder, rows);
      hookChart(view, row.historyKey);
      accessoryViews_.push_back(view);
    }
  }
  add(new DividerView(style_, deps_.loop, deps_.symbols, reduceMotion, false), content.dividerOrder, column);
  if (content.timeLeft) {
    auto* view = new TimeLeftView(style_, deps_.loop, deps_.symbols, reduceMotion, *model_);
    view->setContent(*content.timeLeft);
    add(view, content.timeLeft->revealOrder, column);
    timeLeftView_ = view;
    add(new DividerView(style_, deps_.loop, deps_.symbols, reduceMotion, false), content.timeLeft->revealOrder, column);
  }
  if (content.pairingCode && deps_.makePairingCode) {
    // A stock-widget block: it appears with the list rather than fading in.
    QWidget* code = deps_.makePairingCode(*content.pairingCode, content.pairingSaved);
    code->setParent(list_);
    code->setObjectName("pairingCode");
    column->addWidget(code);
    if (content.batteryPluginHint) {
      auto* hint = new QLabel(QString::fromStdString(*content.batteryPluginHint), list_);
      hint->setObjectName("batteryPluginHint");
      hint->setWordWrap(true);
      hint->setAlignment(Qt::AlignHCenter);
      hint->setFont(style_.font(TextStyle::caption));
      QPalette palette = hint->palette();
      palette.setColor(QPalette::WindowText, style_.secondary);
      hint->setPalette(palette);
      column->addWidget(hint);
    }
    add(new DividerView(style_, deps_.loop, deps_.symbols, reduceMotion, false), content.pairingOrder, column);
  }
  auto* footer = new FooterView(style_, deps_.loop, deps_.symbols, reduceMotion, *model_);
  footer->setContent(content.footer);
  add(footer, content.footer.revealOrder, column);
  footerView_ = footer;

  layout_->addWidget(list_);
  // Set before refresh() runs, so that it finds the content unchanged and returns instead of
  // rebuilding again without end.
  shape_ = content;
  // The old chart went with the old list, so one that is still wanted is opened again at once,
  // without unfolding.
  syncChart(false);
  refresh();
}

// Runs on each model change and at the end of rebuild(). Settings and list are switched first, so
// this happens even when the list content is the same.
void BatteryPanel::refresh() {
  const bool showSettings = model_->showsSettings() && deps_.makeSettings;
  if (showSettings && !settings_) {
    settings_ = deps_.makeSettings([this] { model_->closeSettings(); });
    settings_->setParent(body_);
    layout_->addWidget(settings_);
    settings_->show();
    // The keyboard goes where the list was, so Return reaches the pane.
    settings_->setFocus();
  } else if (!showSettings && settings_) {
    delete settings_;
    settings_ = nullptr;
    setFocus();
  }
  // Also shows a list fresh from rebuild(), since a new child widget starts out hidden. The scroll
  // position returns to the top because the offset belonged to the other page.
  if (list_->isHidden() != showSettings) {
    list_->setVisible(!showSettings);
    scroll_->verticalScrollBar()->setValue(0);
    notifyIdealSizeChanged();
  }

  const PanelList& content = model_->content();
  if (content == shape_) return;
  if (!sameShape(content, shape_)) {
    rebuild();
    notifyIdealSizeChanged();
    return;
  }
  // Same items: update them in place, so hover, rolls and pulses carry on.
  for (std::size_t i = 0; i < content.devices.size(); ++i) deviceViews_[i]->setContent(content.devices[i]);
  for (std::size_t i = 0; i < content.accessories.size(); ++i) accessoryViews_[i]->setContent(content.accessories[i]);
  if (content.timeLeft && timeLeftView_) timeLeftView_->setContent(*content.timeLeft);
  if (footerView_) footerView_->setContent(content.footer);
  shape_ = content;
  syncChart(true);
  notifyIdealSizeChanged();
}

void BatteryPanel::hookChart(RevealView* row, const std::optional<HistoryKey>& key) {
  if (!key) {
    // A device row survives rebuilds, so an activation from an earlier key has to be cleared.
    row->setActivation(nullptr);
    return;
  }
  chartRows_[*key] = row;
  row->setActivation([this, key = *key] { model_->toggleChart(key); });
}

// Works in two steps: retire the open chart if none or another key is wanted, then open or update
// the wanted one. Going from row A to row B folds A's chart and creates B's, and both stay in
// views_ until the motion ends. A change within the same key, such as another span, keeps the
// chart and only sets its content.
void BatteryPanel::syncChart(bool animated) {
  const std::optional<HistoryChartContent>& wanted = model_->content().chart;
  if (chart_ && (!wanted || chart_->content().key != wanted->key)) {
    if (const auto row = chartRows_.find(chart_->content().key); row != chartRows_.end()) {
      row->second->setSelected(false);
    }
    if (animated) {
      chart_->fold();
      // The folding chart stays in views_ so that the ticker keeps repainting it;
      // dropFoldedCharts() deletes it later. With chart_ cleared, the same row can open a new
      // chart meanwhile.
      foldingCharts_.push_back(chart_);
    } else {
      std::erase(views_, chart_);
      delete chart_;
    }
    chart_ = nullptr;
  }
  if (!wanted) return;
  const auto row = chartRows_.find(wanted->key);
  // A chart whose row is not in the list is not shown.
  if (row == chartRows_.end()) return;
  if (!chart_) {
    auto* rows = qobject_cast<QBoxLayout*>(row->second->parentWidget()->layout());
    if (!rows) return;
    chart_ = new HistoryChartView(style_, deps_.loop, deps_.symbols, deps_.reduceMotion.reducesMotion());
    chart_->setParent(row->second->parentWidget());
    chart_->reveal(reveal_.isShown, false);
    chart_->onMotion = [this] { startTicker(); };
    chart_->onSpan = [this](ChartSpan span) { model_->setChartSpan(span); };
    chart_->setPoints(model_->chartPoints());
    chart_->setContent(*wanted);
    // Goes into the row's own layout directly beneath it, whether that is the main column or the
    // scrolling accessory list.
    rows->insertWidget(rows->indexOf(row->second) + 1, chart_);
    QWidget::setTabOrder(row->second, chart_);  // Tab goes from the row to its chart
    views_.push_back(chart_);
    chart_->unfold(animated);
    row->second->setSelected(true);
    chart_->show();
  } else {
    chart_->setContent(*wanted);
  }
}

// Removes charts that have finished folding and keeps the others for a later pass. It erases from
// views_, so it must not be called from inside a loop over that vector.
void BatteryPanel::dropFoldedCharts() {
  bool dropped = false;
  std::erase_if(foldingCharts_, [&](HistoryChartView* chart) {
    if (!chart->isFolded()) return false;
    std::erase(views_, chart);
    delete chart;  // from the frame ticker, never inside the chart's own events
    dropped = true;
    return true;
  });
  if (dropped) notifyIdealSizeChanged();
}

void BatteryPanel::startTicker() {
  // Several views can report motion at once; they share one ticker, and a task id of zero means
  // that none runs.
  if (ticker_ != 0) return;
  ticker_ = deps_.loop.repeat(kFrameSeconds, [this] { tick(); });
}

void BatteryPanel::tick() {
  bool moving = false;
  for (RevealView* view : views_) {
    if (view->isMoving()) {
      moving = true;
      view->update();
    }
  }
  if (!moving && ticker_ != 0) {
    deps_.loop.cancel(ticker_);
    // Cleared before the views settle, so that motion reported from then on can start a new
    // ticker.
    ticker_ = 0;
    bool resized = false;
    for (RevealView* view : views_) {
      // settle() stands first because the short circuit would otherwise skip it for each view
      // after the first one that resized.
      resized = view->settle() || resized;
      view->update();  // the frame at rest
    }
    if (resized) notifyIdealSizeChanged();
    dropFoldedCharts();
  }
}

}  // namespace voltaro
