/*
 * Builds the settings pane's widgets from the source's inputs and the rows settingsPane decides,
 * and keeps them current by building a new tree and merging it into the one on screen. Most
 * controls write to the source and then ask for a refresh; the source's observer, the charge-limit
 * flow and the pairing model ask for one in the same way. scheduleRefresh folds these requests
 * into one posted build. What must outlast a rebuild, such as whether the code is shown or the
 * limit was read, lives in the view's members and not in the widgets.
 */
#include "settings/SettingsPaneView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "settings/DeveloperMarkView.h"
#include "settings/LayoutMerge.h"
#include "settings/PairingCodeView.h"
#include "settings/SettingsControls.h"
#include "updates/DeveloperCredit.h"

namespace voltaro {

using namespace settingscontrols;

namespace {

// The accessory list's least height when the pane is short of room.
constexpr int kAccessoryScrollMinimumPixels = 130;

}  // namespace

// Holds loop and source by reference, so both must outlive the pane. The callbacks are connected
// before the first build, because that build can already start a charge-limit read.
SettingsPaneView::SettingsPaneView(MainLoop& loop, SettingsSource& source, std::function<void()> close,
                                   QWidget* parent)
    : QWidget(parent),
      loop_(loop),
      source_(source),
      close_(std::move(close)),
      pairingModel_(loop, [](const std::string& link) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(link));
      }),
      outer_(new QVBoxLayout(this)) {
  outer_->setContentsMargins(0, 0, 0, 0);
  // Lets the pane itself take keyboard focus by click or Tab, so that Return can reach
  // keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  // Without a charge limit, chargeLimit_ stays null and build() offers the button to the power
  // settings in place of the picker.
  if (ChargeLimit* chargeLimit = source_.chargeLimit()) {
    chargeLimit_ = std::make_unique<ChargeLimitFlow>(loop_, *chargeLimit);
    chargeLimit_->onChange = [this] { scheduleRefresh(); };
  }
  pairingModel_.onChange = [this] { scheduleRefresh(); };
  sourceObserver_ = source_.addObserver([this] { scheduleRefresh(); });
  build();
}

SettingsPaneView::~SettingsPaneView() {
  // The observer captures `this`, so it has to be gone before the members are destroyed.
  source_.removeObserver(sourceObserver_);
  if (pendingRefresh_) loop_.cancel(pendingRefresh_);
}

// Rebuilds before it returns, unlike scheduleRefresh. A task already posted is cancelled, since
// this build covers its changes; 0 means that none is pending.
void SettingsPaneView::refresh() {
  if (pendingRefresh_) {
    loop_.cancel(pendingRefresh_);
    pendingRefresh_ = 0;
  }
  build();
}

void SettingsPaneView::scheduleRefresh() {
  // Several changes before the loop runs the task lead to one build. A new low-power level can
  // make three calls to the source and then ask for a refresh itself, yet the pane is built once.
  if (pendingRefresh_) return;
  // Never rebuild inside a control's own signal.
  pendingRefresh_ = loop_.post(lifetime_.guard([this] {
    // Cleared before build(), so that a change reported during the build can post another one
    // instead of being dropped.
    pendingRefresh_ = 0;
    build();
  }));
}

void SettingsPaneView::keyPressEvent(QKeyEvent* event) {
  // Key_Return is the main key and Key_Enter the one on the keypad; both do what Done does.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    close_();
    // Leaves at once, touching no member after close_(), in case closing destroys the pane.
    return;
  }
  QWidget::keyPressEvent(event);
}

void SettingsPaneView::changeEvent(QEvent* event) {
  // Captions and dividers take their colours when made: make them anew.
  if (event->type() == QEvent::PaletteChange) scheduleRefresh();
  QWidget::changeEvent(event);
}

void SettingsPaneView::build() {
  // Read once per build, so that all sections are decided from the same values.
  const SettingsInputs inputs = source_.inputs();
  const SettingsPane pane = settingsPane(inputs);
  // Wraps a control's action so that a refresh is posted after it has run. The generic arguments
  // let the same wrapper serve check boxes (bool), pickers (QString) and buttons (none). Actions
  // that only open something elsewhere are left unwrapped, as they change nothing the pane shows.
  auto act = [this](auto f) {
    return [this, f](auto&&... args) {
      f(std::forward<decltype(args)>(args)...);
      scheduleRefresh();
    };
  };

  // Has no parent yet: the first build hands it to outer_, while later builds only take parts from
  // it and then delete it.
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(16, 16, 16, 16);
  stack->setSpacing(14);

  // Header.
  QHBoxLayout* header = row(stack);
  header->addWidget(label("Settings", kBodyPixels, false, true));
  header->addStretch();
  QPushButton* done = button("Done", [this] { close_(); });
  done->setObjectName("done");
  done->setDefault(true);
  header->addWidget(done);

  // Devices.
  QVBoxLayout* devices = section(stack, "Devices to show here and in the widget");
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(6);
  grid->setContentsMargins(0, 0, 0, 0);
  int index = 0;
  for (const DeviceCheck& device : pane.devices) {
    // Copied for the click handler, which runs long after `pane` and its devices have gone out of
    // scope.
    const DeviceKind kind = device.kind;
    // Fills two columns row by row: the third device, index 2, lands in row 1, column 0.
    grid->addWidget(nameCheckBox(text(device.label), device.isOn, device.isEnabled,
                                 act([this, kind](bool value) { source_.setDeviceShown(kind, value); })),
                    index / 2, index % 2, Qt::AlignLeft);
    ++index;
  }
  devices->addLayout(grid);
  divider(stack);

  // Bluetooth devices.
  QVBoxLayout* bluetooth = section(stack, "Bluetooth devices");
  bluetooth->addWidget(checkBox("Show Bluetooth devices", pane.showsAccessories, true,
                                act([this](bool value) { source_.setShowsAccessories(value); })));
  // Empty when the accessories are switched off or none are known; then just the title and the
  // check box remain.
  if (!pane.accessoryChoices.empty()) {
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(18, 0, 0, 0);
    listLayout->setSpacing(6);
    for (const AccessoryChoice& choice : pane.accessoryChoices) {
      // The handler captures the whole choice by value, because it needs both the id and the name
      // after this build's list is gone.
      listLayout->addWidget(nameCheckBox(text(choice.name), choice.isShown, true,
                                         act([this, choice](bool value) {
                                           source_.setAccessoryShown(choice.id, choice.name, value);
                                         })));
    }
    if (pane.accessoriesScroll) {
      // Every row while the pane has the height, down to about five; never
      // sideways: the rows take the viewport's width and their names elide.
      auto* scroll = new QScrollArea;
      scroll->setObjectName("accessoryScroll");
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      // Preferred lets the area shrink below the height of its rows, down to the minimum set next,
      // without claiming spare height as an expanding one would.
      scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
      scroll->setMinimumHeight(kAccessoryScrollMinimumPixels);
      scroll->setWidget(list);
      // The pane's own background shows through, as for the rows above
      // (setWidget turns the list's filling on).
      scroll->viewport()->setAutoFillBackground(false);
      list->setAutoFillBackground(false);
      bluetooth->addWidget(scroll);
    } else {
      bluetooth->addWidget(list);
    }
  }
  divider(stack);

  // Notifications.
  QVBoxLayout* notifications = section(stack, "Notifications");
  notifications->addWidget(checkBox("Low battery (20%)", pane.notifiesWhenLow, true,
                                    act([this](bool value) { source_.setNotifiesWhenLow(value); })));
  notifications->addWidget(checkBox("Fully charged", pane.notifiesWhenFull, true,
                                    act([this](bool value) { source_.setNotifiesWhenFull(value); })));
  // The link is left out where there are no notification settings to open.
  if (inputs.canOpenNotificationSettings) {
    QHBoxLayout* link = row(notifications);
    link->addWidget(linkButton("Open notification settings…", [this] { source_.openNotificationSettings(); }));
    link->addStretch();
  }
  divider(stack);

  // Low Power Mode.
  if (pane.showsLowPowerSection) {
    QVBoxLayout* lowPower = section(stack, "Low Power Mode");
    QHBoxLayout* levelRow = row(lowPower);
    levelRow->addWidget(label("Turn on automatically at", kBodyPixels));
    std::vector<std::pair<QString, QString>> levels;
    for (const LabelledValue& level : pane.lowPowerLevels) levels.emplace_back(text(level.label), QString::number(level.value));
    // The level this picker was built with is the `from` of callsForLevelChange when the user
    // chooses another.
    const std::int64_t before = pane.autoLowPowerLevel;
    QComboBox* levelPicker = picker(levels, QString::number(before), act([this, before](const QString& value) {
      const std::int64_t level = value.toLongLong();
      // Stored before the calls below, so that they run with the new level in place. Going from 0
      // to 30 calls ensureHelper and then evaluateLowPower; going from 30 to 0 calls just
      // evaluateLowPower.
      source_.setAutoLowPowerLevel(level);
      const LevelChangeCalls calls = callsForLevelChange(before, level);
      if (calls.ensureHelper) source_.ensureHelper();
      if (calls.evaluate) source_.evaluateLowPower();
    }));
    levelPicker->setObjectName("autoLowPowerLevel");
    levelRow->addWidget(levelPicker);
    levelRow->addStretch();
    if (pane.showsLowPowerCaption) lowPower->addWidget(label(kLowPowerCaptionText, kCaptionPixels, true, false, true));
    lowPower->addWidget(checkBox("Turn off when connected to a charger", inputs.turnsOffWhenCharging, true,
                                 act([this](bool value) {
                                   source_.setTurnsOffWhenCharging(value);
                                   // Switching this off asks nothing of the helper, so only
                                   // switching it on makes sure of it.
                                   if (value) source_.ensureHelper();
                                 })));
    if (pane.showsHelperApproval) {
      QHBoxLayout* approval = row(lowPower);
      approval->setSpacing(6);
      approval->addWidget(label(kHelperApprovalText, kCaptionPixels, true, false, true));
      approval->addWidget(linkButton("Open…", [this] { source_.openHelperApproval(); }));
      approval->addStretch();
    }
    divider(stack);
  }

  // Charging. Each time the picker's place comes into view, the limit in force is read.
  const bool showsLimitPicker = pane.showsChargingSection && pane.showsChargeLimitPicker && chargeLimit_;
  // Reads only when the picker goes from not shown to shown. Reading in each build would never
  // end: the result calls onChange, which schedules another build, which would read again.
  if (showsLimitPicker && !showedLimitPicker_) chargeLimit_->read();
  showedLimitPicker_ = showsLimitPicker;
  if (pane.showsChargingSection) {
    QVBoxLayout* charging = section(stack, "Charging");
    // A function and not a ready-made button, because the button is needed in two alternative
    // places and in some builds in neither. A widget is created only where it is added to a
    // layout.
    auto batteryButton = [this] { return button("Open Power Settings…", [this] { source_.openBatterySettings(); }); };
    if (pane.showsChargeLimitPicker && chargeLimit_) {
      // No level means that the first read hasn't returned; its onChange brings the build that
      // puts the picker here.
      if (!chargeLimit_->level()) {
        auto* spinner = new QProgressBar;
        spinner->setObjectName("chargeLimitSpinner");
        // A range from 0 to 0 makes Qt draw a busy indicator instead of a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(16, 16);
        charging->addWidget(spinner);
      } else {
        QHBoxLayout* limitRow = row(charging);
        limitRow->addWidget(label("Charge limit", kBodyPixels));
        std::vector<std::pair<QString, QString>> limits;
        for (const LabelledValue& limit : pane.chargeLimits) limits.emplace_back(text(limit.label), QString::number(limit.value));
        // The current value must equal an entry's value to be selected, so levels above 100 are
        // brought down to the "Off" entry at 100. A level of 80 stays "80".
        QComboBox* limitPicker = picker(limits, QString::number(std::min<std::int64_t>(*chargeLimit_->level(), 100)),
                                        [this](const QString& value) { chargeLimit_->choose(value.toLongLong()); });
        limitPicker->setObjectName("chargeLimit");
        limitRow->addWidget(limitPicker);
        limitRow->addStretch();
        charging->addWidget(label(chargeLimit_->failed() ? kChargeLimitRefusedText : kChargeLimitCaptionText,
                                  kCaptionPixels, true, false, true));
        // After a refusal the picker stays usable, and the button below it offers the other way to
        // set the limit that the text speaks of.
        if (chargeLimit_->failed()) {
          QHBoxLayout* buttonRow = row(charging);
          buttonRow->addWidget(batteryButton());
          buttonRow->addStretch();
        }
      }
    } else {
      QHBoxLayout* limitRow = row(charging);
      limitRow->addWidget(label("Charge limit", kBodyPixels));
      limitRow->addStretch();
      limitRow->addWidget(batteryButton());
    }
    divider(stack);
  }

  // General.
  QVBoxLayout* general = section(stack, nullptr);
  QHBoxLayout* percentageRow = row(general);
  percentageRow->addWidget(label("Percentage in the tray", kBodyPixels));
  // The second text of each pair is the raw value that is stored and compared with
  // inputs.percentage; the first is only for display. "inside" therefore selects "Inside the
  // battery".
  QComboBox* percentage = picker({{"Next to the battery", "outside"}, {"Inside the battery", "inside"}, {"Hidden", "hidden"}},
                                 text(inputs.percentage),
                                 act([this](const QString& value) { source_.setPercentage(value.toStdString()); }));
  percentage->setObjectName("percentage");
  percentageRow->addWidget(percentage);
  percentageRow->addStretch();
  general->addWidget(checkBox("Show the charging bolt", inputs.showsChargingBolt, true,
                              act([this](bool value) { source_.setShowsChargingBolt(value); })));
  QCheckBox* timeLeft = checkBox("Show battery time left", inputs.showsTimeLeft, true,
                                 act([this](bool value) { source_.setShowsTimeLeft(value); }));
  timeLeft->setToolTip("This computer's time left, with your phone, tablet and watch behind the arrow");
  general->addWidget(timeLeft);
  if (pane.showsHoverRow) {
    general->addWidget(checkBox("Open this panel on hover", inputs.opensOnHover, true,
                                act([this](bool value) { source_.setOpensOnHover(value); })));
  }
  // The box can be disabled for a copy that isn't installed, and the caption further down then
  // says why. If the login item is already on, it stays enabled so that it can be switched off.
  general->addWidget(checkBox("Open at login", pane.loginOn, pane.loginEnabled,
                              act([this](bool value) { source_.setLoginEnabled(value); })));
  if (pane.showsLoginApproval) {
    QHBoxLayout* approval = row(general);
    approval->addWidget(button("Allow in Settings…", [this] { source_.openLoginApproval(); }));
    approval->addStretch();
  }
  if (pane.showsInstallCaption) general->addWidget(label(kInstallForLoginText, kCaptionPixels, true, false, true));
  divider(stack);

  // Updates.
  QVBoxLayout* updates = section(stack, nullptr);
  QHBoxLayout* versionRow = row(updates);
  versionRow->addWidget(label(text(pane.versionRow), kBodyPixels));
  versionRow->addStretch();
  QPushButton* check = button("Check for Updates…", act([this] { source_.checkForUpdates(); }));
  check->setObjectName("checkForUpdates");
  // Follows whether a check can run now, while the two switches below follow whether this copy
  // gets updates at all. The button can be disabled while the switches still work.
  check->setEnabled(pane.checkForUpdatesEnabled);
  versionRow->addWidget(check);
  updates->addWidget(checkBox("Check for updates automatically", pane.checksAutomatically, pane.updateSwitchesEnabled,
                              act([this](bool value) { source_.setChecksAutomatically(value); })));
  updates->addWidget(checkBox("Install updates automatically", pane.installsAutomatically, pane.updateSwitchesEnabled,
                              act([this](bool value) { source_.setInstallsAutomatically(value); })));
  if (pane.showsUpdatesCaption) updates->addWidget(label(kUpdatedByPackageManagerText, kCaptionPixels, true, false, true));
  divider(stack);

  // Phone.
  auto* phone = new QVBoxLayout;
  phone->setSpacing(10);
  stack->addLayout(phone);
  QHBoxLayout* phoneRow = row(phone);
  phoneRow->addWidget(label("Connect a phone or tablet", kBodyPixels));
  phoneRow->addStretch();
  // The click only flips the flag. The build posted after it changes the title and adds or removes
  // the code below.
  QPushButton* showCode = button(showsCode_ ? "Hide Code" : "Show Code", act([this] { showsCode_ = !showsCode_; }));
  showCode->setObjectName("showCode");
  phoneRow->addWidget(showCode);
  if (showsCode_) {
    // The code view is made anew by builds, while pairingModel_ belongs to the pane and keeps its
    // state between them.
    auto* code = new PairingCodeView(pairingModel_, act([this] { source_.makeNewCode(); }));
    code->setObjectName("pairingCode");
    // Filled from the same inputs as the rest of the pane, so a new code appears with the build
    // that follows the source's change.
    code->show(pairingModel_.content(inputs.pairing, inputs.hasPairedPhone, inputs.isPairingSaved));
    phone->addWidget(code);
  }
  divider(stack);

  // Credit.
  const DeveloperCredit credit = buildDeveloperCredit();
  auto* creditBox = new QVBoxLayout;
  creditBox->setContentsMargins(0, 4, 0, 4);
  creditBox->setSpacing(4);
  creditBox->addWidget(new DeveloperMarkView(credit), 0, Qt::AlignHCenter);
  QLabel* name = label(text(credit.name), 12);
  // Changes a copy of the label's font and sets it back, which keeps the pixel size that label()
  // gave it. "serif" is a generic family name, left to the system to match with an installed font,
  // and the spacing adds 1.8 pixels between letters.
  QFont serif = name->font();
  serif.setFamily("serif");
  serif.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
  name->setFont(serif);
  name->setAlignment(Qt::AlignHCenter);
  creditBox->addWidget(name);
  QLabel* line = label(text(credit.line), 11, true);
  line->setAlignment(Qt::AlignHCenter);
  creditBox->addWidget(line);
  stack->addLayout(creditBox);

  // Builds never run inside a control's own signal (they are posted), so
  // the old controls can go at once; only those that changed are replaced.
  if (content_) {
    // The cast relies on content_ having been made by an earlier build, where its layout is a
    // QVBoxLayout. The merge has to come before the delete, which destroys the new container with
    // whatever is still inside it.
    mergeLayout(*static_cast<QBoxLayout*>(content_->layout()), *stack);
    delete content;
  } else {
    // The first build's container stays for the life of the pane; later builds change what it
    // holds and never replace it.
    content_ = content;
    outer_->addWidget(content_);
  }
}

// The returned function keeps references to loop and source, so both must outlive it and the panes
// it makes. The pane is created without a parent, which leaves its ownership to the caller.
std::function<QWidget*(std::function<void()> close)> settingsPaneFactory(MainLoop& loop, SettingsSource& source) {
  return [&loop, &source](std::function<void()> close) -> QWidget* {
    return new SettingsPaneView(loop, source, std::move(close));
  };
}

}  // namespace voltaro
