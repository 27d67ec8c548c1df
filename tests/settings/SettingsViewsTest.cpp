/*
 * Drives the real settings widgets on Qt's offscreen platform, on their own and inside the battery
 * panel. A RecordingSource supplies the inputs and logs the calls the pane makes back, so a test
 * edits its values, calls changed() and looks at the widgets, or works a control and reads the
 * log. Two queues are involved: the ManualLoop carries the pane's posted redraws and timed resets,
 * and Qt's own queue shows new controls and deletes old ones. After a change, a test runs the loop
 * first and then Qt's queue before it looks for controls again.
 */
#include "settings/PairingCodeView.h"
#include "settings/SettingsPaneView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QImage>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "glyphs/DesktopPalette.h"
#include "panel/BatteryPanel.h"
#include "system/ChargeLimit.h"
#include "testing/ManualLoop.h"
#include "tests/support/FakeChargeLimitBackend.h"
#include "tests/support/FakeColorScheme.h"
#include "tests/support/FakePanelSource.h"
#include "tests/support/FakeReduceMotion.h"

namespace voltaro {
namespace {

// Qt allows one application object per process, so the first call makes it and later calls return
// at once. The platform variable must be set before the constructor, which reads it. argc and argv
// are static because QApplication keeps referring to them for its whole life.
void ensureApplication() {
  static QApplication* app = nullptr;
  if (app) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "settings_views_tests";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
}

// Setters write a line to calls and leave values alone. A click therefore does not feed back into
// the inputs, and a test that wants the pane to see a new state must edit values and call
// changed() itself.
class RecordingSource final : public SettingsSource {
 public:
  SettingsInputs inputs() const override { return values; }
  ObserverId addObserver(std::function<void()> observer) override {
    // Ids start at 1 because the counter is raised before it is used.
    observers[++lastObserver] = std::move(observer);
    return lastObserver;
  }
  void removeObserver(ObserverId id) override { observers.erase(id); }
  void changed() {
    for (auto& [id, observer] : observers) observer();
  }
  void setDeviceShown(DeviceKind kind, bool shown) override {
    calls.push_back("device " + std::string(rawText(kind)) + " " + on(shown));
  }
  void setShowsAccessories(bool v) override { calls.push_back("showsAccessories " + on(v)); }
  void setAccessoryShown(const std::string& key, const std::string&, bool shown) override {
    calls.push_back("accessory " + key + " " + on(shown));
  }
  void setNotifiesWhenLow(bool v) override { calls.push_back("notifiesWhenLow " + on(v)); }
  void setNotifiesWhenFull(bool v) override { calls.push_back("notifiesWhenFull " + on(v)); }
  void setAutoLowPowerLevel(std::int64_t level) override { calls.push_back("autoLowPowerLevel " + std::to_string(level)); }
  void ensureHelper() override { calls.push_back("ensureHelper"); }
  void evaluateLowPower() override { calls.push_back("evaluate"); }
  void setTurnsOffWhenCharging(bool v) override { calls.push_back("turnsOffLowPowerWhenCharging " + on(v)); }
  void openHelperApproval() override { calls.push_back("openHelperApproval"); }
  void setPercentage(const std::string& raw) override { calls.push_back("menuBarPercentage " + raw); }
  void setShowsChargingBolt(bool v) override { calls.push_back("showsChargingBolt " + on(v)); }
  void setShowsTimeLeft(bool v) override { calls.push_back("showsTimeLeft " + on(v)); }
  void setOpensOnHover(bool v) override { calls.push_back("opensOnHover " + on(v)); }
  void setLoginEnabled(bool v) override { calls.push_back("login " + on(v)); }
  void openLoginApproval() override { calls.push_back("openLoginApproval"); }
  void openNotificationSettings() override { calls.push_back("openNotificationSettings"); }
  void openBatterySettings() override { calls.push_back("openBatterySettings"); }
  void checkForUpdates() override { calls.push_back("checkForUpdates"); }
  void setChecksAutomatically(bool v) override { calls.push_back("checksAutomatically " + on(v)); }
  void setInstallsAutomatically(bool v) override { calls.push_back("installsAutomatically " + on(v)); }
  void makeNewCode() override { calls.push_back("makeNewCode"); }
  ChargeLimit* chargeLimit() override { return limit; }

  static std::string on(bool v) { return v ? "on" : "off"; }

  SettingsInputs values;
  // Not owned: a test that sets it must keep the ChargeLimit alive for as long as a pane may use
  // it.
  ChargeLimit* limit = nullptr;
  // Holds the calls in order, so a test can check that a setting was written before the helper was
  // asked for. Opening a pane does not empty it; tests clear it before the step they check.
  std::vector<std::string> calls;
  std::map<ObserverId, std::function<void()>> observers;
  ObserverId lastObserver = 0;
};

class SettingsViewsTest : public ::testing::Test {
 protected:
  // The inputs are chosen so that the controls under test are there and can be clicked.
  // isInstalledCopy makes the login switch usable, updatesAvailable the update switches, and
  // macReading with lowPowerSupported brings in the low power section.
  SettingsViewsTest() {
    ensureApplication();
    SettingsInputs& in = source.values;
    in.readings[DeviceKind::iPhone] = {50, ChargeState::onBattery, 1};
    in.readings[DeviceKind::mac] = {50, ChargeState::onBattery, 1};
    in.macReading = in.readings[DeviceKind::mac];
    Accessory mouse;
    mouse.name = "Mouse";
    mouse.level = 40;
    in.snapshot.accessories = AccessoryList{{mouse}, 1};
    in.lowPowerSupported = true;
    in.isInstalledCopy = true;
    in.updatesAvailable = true;
    in.pairing = {std::vector<std::uint8_t>(32, 7), "Desk", DeviceKind::mac};
  }

  std::unique_ptr<SettingsPaneView> open() {
    auto pane = std::make_unique<SettingsPaneView>(loop, source, [this] { ++closes; });
    // Lets the pane count as visible, so layout and isVisible() work, without putting a window on
    // a screen.
    pane->setAttribute(Qt::WA_DontShowOnScreen);
    pane->show();
    return pane;
  }

  QCheckBox* checkBox(QWidget& pane, const QString& title) {
    for (QCheckBox* box : pane.findChildren<QCheckBox*>()) {
      // Hidden boxes are passed over even when the title matches, so a control that is no longer
      // shown can't be taken for the current one. The result is null if no visible box has the
      // title.
      if (box->text() == title && box->isVisible()) return box;
    }
    return nullptr;
  }

  ManualLoop loop;
  RecordingSource source;
  int closes = 0;
};

// Lets deleted controls go and new ones show, as Qt's queue would.
void settleWidgets() {
  // processEvents() does not deliver deferred deletes, so they are sent by hand. They go first, so
  // that old controls are gone by the time new ones are shown.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

// The button's symbol as drawn, against the symbol of that name.
bool showsSymbol(QPushButton& button, const char* name) {
  SymbolSet symbols;
  const QSize side = button.iconSize();
  // Both pictures are brought to the same pixel format, since images in different formats compare
  // as unequal. The name must also yield a picture: two null images would be equal and prove
  // nothing.
  const QImage expected = symbols.image(name, side, button.palette().color(QPalette::ButtonText), 1)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage shown = button.icon().pixmap(side, 1).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return !expected.isNull() && shown == expected;
}

QLabel* labelWithText(QWidget& parent, const char* text) {
  for (QLabel* label : parent.findChildren<QLabel*>()) {
    if (label->text() == text) return label;
  }
  return nullptr;
}

TEST_F(SettingsViewsTest, EachToggleWritesItsSetting) {
  // Each case opens a fresh pane. Since the source does not store what is written, each box starts
  // from the fixture's inputs, and the word after the name is the opposite of that start: "Fully
  // charged" starts on and writes off, "Open at login" starts off and writes on.
  const std::pair<const char*, const char*> cases[] = {
      {"Phone", "device iphone off"},
      {"Show Bluetooth devices", "showsAccessories off"},
      {"Mouse", "accessory mouse off"},
      {"Low battery (20%)", "notifiesWhenLow off"},
      {"Fully charged", "notifiesWhenFull off"},
      {"Turn off when connected to a charger", "turnsOffLowPowerWhenCharging off"},
      {"Show the charging bolt", "showsChargingBolt off"},
      {"Show battery time left", "showsTimeLeft off"},
      {"Open this panel on hover", "opensOnHover off"},
      {"Open at login", "login on"},
      {"Check for updates automatically", "checksAutomatically on"},
      {"Install updates automatically", "installsAutomatically on"},
  };
  for (const auto& [title, call] : cases) {
    auto pane = open();
    QCheckBox* box = checkBox(*pane, title);
    ASSERT_NE(box, nullptr) << title;
    // Cleared after the pane has opened, so the comparison covers the click and nothing before it.
    source.calls.clear();
    box->click();
    EXPECT_EQ(source.calls, std::vector<std::string>{call}) << title;
    loop.runUntilIdle();
  }

  // Switching on the charger rule needs the helper.
  source.values.turnsOffWhenCharging = false;
  auto pane = open();
  source.calls.clear();
  checkBox(*pane, "Turn off when connected to a charger")->click();
  EXPECT_EQ(source.calls, (std::vector<std::string>{"turnsOffLowPowerWhenCharging on", "ensureHelper"}));
}

TEST_F(SettingsViewsTest, FillingPickersIsNoChangeButAChoiceIs) {
  source.values.autoLowPowerLevel = 0;
  auto pane = open();
  loop.runUntilIdle();
  // Filling the pickers at opening sets their current index, which must not count as a change of
  // the setting.
  EXPECT_TRUE(source.calls.empty());
  auto* level = pane->findChild<QComboBox*>("autoLowPowerLevel");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->currentText(), "Never");
  level->setCurrentIndex(level->findData("30"));  // not a user's choice
  EXPECT_TRUE(source.calls.empty());
  // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the test emits it
  // by hand. The setting was 0, so choosing 30 switches the feature on: write, helper, evaluate.
  Q_EMIT level->activated(level->findData("30"));
  EXPECT_EQ(source.calls, (std::vector<std::string>{"autoLowPowerLevel 30", "ensureHelper", "evaluate"}));

  source.values.autoLowPowerLevel = 20;
  // The new pane is built before the old one is destroyed, so for a moment both observe the
  // source.
  pane = open();
  source.calls.clear();
  level = pane->findChild<QComboBox*>("autoLowPowerLevel");
  // Going from 20 to 0 switches the feature off, so the helper is left out but the evaluation
  // still runs.
  Q_EMIT level->activated(level->findData("0"));
  EXPECT_EQ(source.calls, (std::vector<std::string>{"autoLowPowerLevel 0", "evaluate"}));

  auto* percentage = pane->findChild<QComboBox*>("percentage");
  source.calls.clear();
  Q_EMIT percentage->activated(percentage->findData("hidden"));
  EXPECT_EQ(source.calls, (std::vector<std::string>{"menuBarPercentage hidden"}));
}

TEST_F(SettingsViewsTest, AReportedChangeRedrawsThePaneUntilItCloses) {
  auto pane = open();
  QCheckBox* before = checkBox(*pane, "Fully charged");
  ASSERT_NE(before, nullptr);
  ASSERT_TRUE(before->isChecked());
  source.values.settings.notifiesWhenFull = false;
  source.changed();
  loop.runUntilIdle();
  QApplication::processEvents();  // the new controls are shown from Qt's queue
  // Looked up again because the redraw may have replaced the box; the earlier pointer must not be
  // used after it.
  QCheckBox* after = checkBox(*pane, "Fully charged");
  ASSERT_NE(after, nullptr);
  EXPECT_FALSE(after->isChecked());

  pane.reset();
  // The pane has to take its observer back when it is destroyed. Otherwise the source, which lives
  // longer, would call into a deleted pane.
  EXPECT_TRUE(source.observers.empty());
}

TEST_F(SettingsViewsTest, ReturnRunsDone) {
  auto pane = open();
  QCheckBox* box = checkBox(*pane, "Fully charged");
  // The key goes to a checkbox, not to the Done button. A checkbox has no use for Return, so the
  // event passes up to its parents, where the pane must handle it. The pane only reports the wish
  // to close; it stays open here, so Done can be clicked as well.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(box, &press);
  EXPECT_EQ(closes, 1);
  pane->findChild<QPushButton*>("done")->click();
  EXPECT_EQ(closes, 2);
}

TEST_F(SettingsViewsTest, ShowCodeTogglesAndResetsOnReopening) {
  auto pane = open();
  pane->findChild<QPushButton*>("showCode")->click();
  loop.runUntilIdle();
  EXPECT_TRUE(pane->showsCode());
  EXPECT_EQ(pane->findChild<QPushButton*>("showCode")->text(), "Hide Code");
  EXPECT_NE(pane->findChild<PairingCodeView*>("pairingCode"), nullptr);
  // The same source is used again, so the code being hidden shows that its state belongs to the
  // pane and is not kept in the settings.
  pane = open();
  EXPECT_EQ(pane->findChild<QPushButton*>("showCode")->text(), "Show Code");
  EXPECT_EQ(pane->findChild<PairingCodeView*>("pairingCode"), nullptr);
}

// Runs the zbarimg program on a picture and returns the text of the QR code in it. Other code
// types are switched off. If the program is missing or finds nothing, the result is empty and the
// caller's comparison fails. The path is quoted, so it may contain spaces.
std::string zbarRaw(const QString& file) {
  std::string output;
  const std::string command = "zbarimg --quiet --raw -Sdisable -Sqrcode.enable '" + file.toStdString() + "' 2>/dev/null";
  // pclose() runs on each way out and waits for the program. If popen() fails the pointer is null:
  // the loop is skipped and no close is tried.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::array<char, 512> buffer{};
  std::size_t n = 0;
  while (pipe && (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) output.append(buffer.data(), n);
  // Takes off the one line break printed after the code, which is not part of the link.
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// Goes the whole way from the drawn picture back to text: the view is grabbed as an image, an
// outside decoder reads it, and the result must equal the link that pairingURL() gives for the
// same pairing.
TEST_F(SettingsViewsTest, PairingViewOnScreenDecodesToTheLinkAndCopies) {
  PairingCodeModel model(loop, [](const std::string& link) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(link));
  });
  PairingCodeView view(model, [] {});
  const std::string link = pairingURL(source.values.pairing);
  view.show(model.content(source.values.pairing, false, true));
  view.setFixedWidth(360);
  view.setAttribute(Qt::WA_DontShowOnScreen);
  // Named with its class because the view's own show(), which takes the content, hides the one
  // from QWidget.
  view.QWidget::show();
  // The height depends on the width, so it is asked for at the 360 pixels the view was just fixed
  // to. Too small a height could cut the code off in the grabbed picture.
  view.resize(360, view.layout()->totalHeightForWidth(360));
  QApplication::processEvents();

  const QString file = QString::fromStdString(
      (std::filesystem::temp_directory_path() / ("voltaro-pairing-" + std::to_string(::getpid()) + ".png")).string());
  QPalette palette = view.palette();
  // A plain white ground gives the decoder the contrast and the light margin it needs, whatever
  // palette the test runs with.
  palette.setColor(QPalette::Window, Qt::white);
  view.setPalette(palette);
  view.setAutoFillBackground(true);
  ASSERT_TRUE(view.grab().save(file, "PNG"));
  EXPECT_EQ(zbarRaw(file), link);
  std::filesystem::remove(file.toStdString());

  view.findChild<QPushButton*>("copyCode")->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), link);
  EXPECT_TRUE(model.isCopied());
  // The reset is timed on the ManualLoop, so moving it on by 2 is enough and no real time passes.
  loop.advance(2);
  EXPECT_FALSE(model.isCopied());
}


Accessory accessoryNamed(const std::string& name) {
  Accessory accessory;
  accessory.name = name;
  accessory.level = 50;
  return accessory;
}

// The pane at the panel's width, `height` tall or as tall as it asks.
void layOut(QWidget& pane, std::optional<int> height = std::nullopt) {
  // The width comes first and its events are handled before sizeHint() is read, because the height
  // asked for can depend on how the contents settle at that width.
  pane.setFixedWidth(360);
  QApplication::processEvents();
  pane.resize(360, height.value_or(pane.sizeHint().height()));
  QApplication::processEvents();
}

TEST_F(SettingsViewsTest, NamesShowTheirAmpersandsAndElideWithTheWholeNameInTheTooltip) {
  const std::string longName = "Keyboard of the long conference room on the far side of the second floor";
  source.values.snapshot.accessories = AccessoryList{{accessoryNamed("K&R Keyboard"), accessoryNamed(longName)}, 1};
  auto pane = open();
  layOut(*pane);

  QCheckBox* kr = nullptr;
  QCheckBox* shortened = nullptr;
  for (QCheckBox* box : pane->findChildren<QCheckBox*>()) {
    // Found by tooltip, since the text of both boxes differs from the name: one has its ampersand
    // doubled, the other is cut short.
    if (box->toolTip() == "K&R Keyboard") kr = box;
    if (box->toolTip() == QString::fromStdString(longName)) shortened = box;
  }
  ASSERT_NE(kr, nullptr);
  // Doubled, "&" draws itself and sets no shortcut (Alt+R would click it).
  EXPECT_EQ(kr->text(), "K&&R Keyboard");
  EXPECT_TRUE(kr->shortcut().isEmpty());
  source.calls.clear();
  kr->click();
  // The key is the lower-case name with a single ampersand. The doubling is for display and must
  // not reach the settings.
  EXPECT_EQ(source.calls, std::vector<std::string>{"accessory k&r keyboard off"});

  ASSERT_NE(shortened, nullptr);
  EXPECT_TRUE(shortened->text().endsWith(QChar(0x2026))) << shortened->text().toStdString();
  // Without the final ellipsis, what is left must be the beginning of the name, which shows that
  // it was cut at its end.
  EXPECT_TRUE(QString::fromStdString(longName).startsWith(shortened->text().chopped(1)));
  // The box's right edge, in the pane's coordinates, must not pass the pane's own. The next check
  // is about the text, which could still be too wide for a box that fits.
  EXPECT_LE(shortened->mapTo(pane.get(), QPoint(shortened->width(), 0)).x(), pane->width());
  EXPECT_LE(shortened->fontMetrics().horizontalAdvance(shortened->text()), shortened->width());

  // The devices' names are name boxes too.
  for (const DeviceCheck& device : settingsPane(source.values).devices) {
    QCheckBox* box = checkBox(*pane, QString::fromStdString(device.label));
    ASSERT_NE(box, nullptr) << device.label;
    EXPECT_EQ(box->toolTip().toStdString(), device.label);
  }
}

TEST_F(SettingsViewsTest, TheAccessoryListShowsEveryRowItHasRoomForAndNeverScrollsSideways) {
  std::vector<Accessory> eight;
  // Eight is past the seven from which the list gets a scroll area, and the pane has its full
  // height, so all eight rows should still fit without scrolling.
  for (int i = 1; i <= 8; ++i) eight.push_back(accessoryNamed("Bluetooth device number " + std::to_string(i)));
  eight.back().name += " with a name far longer than the pane is wide";
  source.values.snapshot.accessories = AccessoryList{eight, 1};
  auto pane = open();
  layOut(*pane);

  auto* scroll = pane->findChild<QScrollArea*>("accessoryScroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  // A hidden scroll bar is not enough: contents wider than the viewport would be cut off at the
  // side with no way to reach them.
  EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
  const QRect viewport = scroll->viewport()->rect();
  int rows = 0;
  for (QCheckBox* box : scroll->widget()->findChildren<QCheckBox*>()) {
    // The box is moved into the viewport's coordinates, because its own position is relative to
    // its parent inside the scrolled widget.
    const QRect shown(box->mapTo(scroll->viewport(), QPoint(0, 0)), box->size());
    EXPECT_TRUE(viewport.contains(shown)) << box->toolTip().toStdString();
    ++rows;
  }
  EXPECT_EQ(rows, 8);

  // Short of room, the list gives way first and scrolls down, still not sideways.
  layOut(*pane, pane->sizeHint().height() - 100);
  EXPECT_LT(scroll->height(), scroll->widget()->height());
  EXPECT_GE(scroll->height(), 100);
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}

// Mean relative luminance (0 black … 1 white) of a picture.
double meanLuminance(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // The weights add up to 1, so pure white gives 1 and black 0, the range the thresholds in
      // the scheme test rely on.
      sum += 0.2126 * pixel.redF() + 0.7152 * pixel.greenF() + 0.0722 * pixel.blueF();
    }
  }
  // The lower bound of 1 avoids dividing by zero, so an empty picture gives 0.
  return sum / std::max(1, image.width() * image.height());
}

TEST_F(SettingsViewsTest, TheSchemeTurnsThePaneDarkAndBackWhileItIsOpen) {
  testing::FakeColorScheme scheme;
  // Made before the pane and destroyed after it, so the palette follows the scheme for as long as
  // the pane is open.
  SchemePalette follower(scheme);
  auto pane = open();
  // Makes the pane paint its own window colour, so the brightness measured in a grab follows the
  // palette.
  pane->setAutoFillBackground(true);
  layOut(*pane);
  // Searches afresh on each call, because a rebuild may replace the caption and a kept pointer
  // would then be stale.
  const auto captionText = [&] {
    for (QLabel* caption : pane->findChildren<QLabel*>()) {
      if (caption->isVisible() && caption->text() == "Notifications") return caption->palette().color(QPalette::WindowText);
    }
    return QColor();
  };
  // The window hears of the new palette from Qt's queue; the rebuild it
  // asks for is posted on the loop.
  const auto settle = [&] {
    QApplication::processEvents();
    loop.runUntilIdle();
    // A second pass, because the rebuild run by the loop leaves its own events in Qt's queue.
    QApplication::processEvents();
  };
  const double light = meanLuminance(pane->grab().toImage());
  EXPECT_GT(light, 0.6);
  EXPECT_LT(captionText().lightness(), 128);

  scheme.set(ColorScheme::dark);
  settle();
  EXPECT_LT(meanLuminance(pane->grab().toImage()), 0.3);
  // Captions were made anew in the dark palette's text colour.
  EXPECT_GT(captionText().lightness(), 128);

  scheme.set(ColorScheme::light);
  settle();
  // Compared with the first measurement and not just a threshold, so traces of the dark palette
  // left in the pane would show up.
  EXPECT_NEAR(meanLuminance(pane->grab().toImage()), light, 0.01);
}

TEST_F(SettingsViewsTest, ThePanelsBlockTurnsToCopiedAndWarnsWhenUnsaved) {
  for (const bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "saved" : "unsaved");
    // The factory is given the loop first and returns a function that builds a block for a pairing
    // and its saved state. The test takes ownership of the widget.
    std::unique_ptr<QWidget> block(pairingBlockFactory(loop)(source.values.pairing, saved));
    block->setAttribute(Qt::WA_DontShowOnScreen);
    block->show();
    // The two sides must agree: the warning is there when unsaved and absent when saved.
    EXPECT_EQ(labelWithText(*block, kPairingUnsavedText) != nullptr, !saved);

    auto* copy = block->findChild<QPushButton*>("copyCode");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), "Copy Code");
    EXPECT_TRUE(showsSymbol(*copy, "doc.on.doc"));
    copy->click();
    settleWidgets();
    // The click redraws the block, so the button is looked up again and the old pointer is not
    // used after settleWidgets().
    copy = block->findChild<QPushButton*>("copyCode");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), "Copied");
    EXPECT_TRUE(showsSymbol(*copy, "checkmark"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), pairingURL(source.values.pairing));
    // The warning stays through the redraw.
    EXPECT_EQ(labelWithText(*block, kPairingUnsavedText) != nullptr, !saved);

    loop.advance(2);
    settleWidgets();
    copy = block->findChild<QPushButton*>("copyCode");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), "Copy Code");
  }
}

TEST_F(SettingsViewsTest, ReturnPressesDoneRightAfterThePaneOpensInThePanel) {
  testing::FakePanelSource panelSource;
  panelSource.values.hasPairedPhone = true;
  testing::FakeReduceMotion reduceMotion;
  SymbolSet symbols;
  BatteryPanel panel(BatteryPanelDependencies{loop, panelSource, reduceMotion, symbols,
                                              settingsPaneFactory(loop, source), nullptr});
  panel.setAttribute(Qt::WA_DontShowOnScreen);
  panel.show();
  // Without an active window the application has no focus widget, and the key presses below would
  // have nowhere to go.
  QApplication::setActiveWindow(&panel);
  panel.setReveal({true, false});
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), &panel);

  // Sends the key to whatever holds the focus at that moment, as a keyboard would. That makes the
  // test depend on the pane having taken the focus when it opened, which is what it is there to
  // check.
  const auto press = [](int key, Qt::KeyboardModifiers modifiers) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(focus, &event);
  };
  press(Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(panel.model().showsSettings());
  // Gives the pane the chance to be shown and to take the focus before Return is pressed.
  settleWidgets();
  press(Qt::Key_Return, Qt::NoModifier);
  EXPECT_FALSE(panel.model().showsSettings());
  // Back on the list, the keyboard is the panel's again.
  EXPECT_EQ(QApplication::focusWidget(), &panel);

  // The same after the footer's Settings button.
  panel.model().showSettings();
  settleWidgets();
  // The keypad's Enter is a different key code from Return, so both are covered between the two
  // rounds.
  press(Qt::Key_Enter, Qt::NoModifier);
  EXPECT_FALSE(panel.model().showsSettings());
}

TEST_F(SettingsViewsTest, OnAnEightHundredPixelScreenThePaneScrollsToTheCode) {
  testing::FakePanelSource panelSource;
  panelSource.values.hasPairedPhone = true;
  testing::FakeReduceMotion reduceMotion;
  SymbolSet symbols;
  BatteryPanel panel(
      BatteryPanelDependencies{loop, panelSource, reduceMotion, symbols, settingsPaneFactory(loop, source), nullptr});
  // 800 pixels, a 30-pixel bar and the 8-pixel margin below the panel.
  constexpr int kLimit = 800 - 30 - 8;
  panel.setHeightLimit(kLimit);
  panel.setAttribute(Qt::WA_DontShowOnScreen);
  panel.show();
  // Kept for the end of the test, where closing the settings must bring back this same height.
  const int listHeight = panel.idealSize().height();
  EXPECT_LT(listHeight, kLimit);  // a short list does not scroll
  panel.model().showSettings();
  settleWidgets();
  panel.findChild<QPushButton*>("showCode")->click();
  // The code view is built by a redraw posted on the loop, so the loop runs before Qt's queue is
  // settled and the view is looked for.
  loop.runUntilIdle();
  settleWidgets();
  // QrCodeView has no meta-object of its own, so findChild can't tell it apart.
  QrCodeView* code = nullptr;
  for (QWidget* child : panel.findChildren<QWidget*>()) {
    if ((code = dynamic_cast<QrCodeView*>(child)) != nullptr) break;
  }
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(panel.idealSize().height(), kLimit);
  // idealSize() reports a size without applying it, so the test resizes the panel itself. The
  // scroll bar's range is right only after that.
  panel.resize(panel.idealSize());
  settleWidgets();
  auto* scroll = panel.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 300);  // the pane with the code is far taller than the room
  // Scrolled to the end, the whole code is inside the panel.
  bar->setValue(bar->maximum());
  settleWidgets();
  // Both edges are checked in the panel's coordinates. A code taller than the room, or one
  // scrolled partly past the top, would fail one of the two.
  const QRect shown(code->mapTo(&panel, QPoint(0, 0)), code->size());
  EXPECT_GE(shown.top(), 0);
  EXPECT_LE(shown.bottom(), kLimit);
  // Done goes back to the list, scrolled to its top.
  panel.model().closeSettings();
  settleWidgets();
  // The bar was left at its end by the pane, so a value of 0 shows that the position was reset for
  // the list and not carried over.
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(panel.idealSize().height(), listHeight);
}

TEST_F(SettingsViewsTest, AReportUpdatesOnlyTheRowsThatChanged) {
  auto pane = open();
  QApplication::processEvents();
  // A QPointer turns null when its object is deleted. That lets the test tell a control that was
  // kept from one replaced by a lookalike, which a text comparison could not do.
  QPointer<QComboBox> percentage = pane->findChild<QComboBox*>("percentage");
  QPointer<QCheckBox> bolt = checkBox(*pane, "Show the charging bolt");
  QPointer<QCheckBox> full = checkBox(*pane, "Fully charged");
  ASSERT_TRUE(percentage && bolt && full);
  // An open popup makes a rebuild noticeable to a user: replacing the picker would close it in the
  // middle of a choice.
  percentage->showPopup();
  QApplication::processEvents();
  ASSERT_TRUE(percentage->view()->isVisible());

  // A phone's report brings the tablet's row; the notifications rule changed too.
  source.values.readings[DeviceKind::iPad] = {70, ChargeState::onBattery, 2};
  source.values.settings.notifiesWhenFull = false;
  source.changed();
  loop.runUntilIdle();
  settleWidgets();

  EXPECT_NE(checkBox(*pane, "Tablet"), nullptr);
  ASSERT_NE(checkBox(*pane, "Fully charged"), nullptr);
  EXPECT_FALSE(checkBox(*pane, "Fully charged")->isChecked());
  // The old box is null by now because settleWidgets() has sent the deferred deletes.
  EXPECT_TRUE(full.isNull()) << "its row changed";
  ASSERT_FALSE(percentage.isNull()) << "the picker was rebuilt";
  EXPECT_EQ(pane->findChild<QComboBox*>("percentage"), percentage.data());
  EXPECT_TRUE(percentage->view()->isVisible()) << "the popup closed";
  EXPECT_EQ(checkBox(*pane, "Show the charging bolt"), bolt.data());
  percentage->hidePopup();

  // A section that comes later in the list goes in at its place.
  source.values.lowPowerSupported = false;
  source.changed();
  loop.runUntilIdle();
  settleWidgets();
  EXPECT_EQ(pane->findChild<QComboBox*>("autoLowPowerLevel"), nullptr);
  EXPECT_EQ(pane->findChild<QComboBox*>("percentage"), percentage.data());
  source.values.lowPowerSupported = true;
  source.changed();
  loop.runUntilIdle();
  settleWidgets();
  QComboBox* level = pane->findChild<QComboBox*>("autoLowPowerLevel");
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->isVisible());
  // In the order the pane lists them.
  EXPECT_LT(level->mapTo(pane.get(), QPoint()).y(), percentage->mapTo(pane.get(), QPoint()).y());
}

TEST_F(SettingsViewsTest, TheChargeLimitIsReadWhenItsPickerComesIntoView) {
  testing::FakeChargeLimitBackend* backend = nullptr;
  // The factory writes to a local variable, so backend stays null until the limit first needs its
  // client. Nothing here forces that early, hence the null check before backend is changed further
  // down. The ChargeLimit is declared before the pane and so outlives it.
  ChargeLimit limit([&backend]() -> std::unique_ptr<ChargeLimitBackend> {
    auto fake = std::make_unique<testing::FakeChargeLimitBackend>();
    fake->offered = std::vector<std::int64_t>{80, 90};
    fake->current = 80;
    backend = fake.get();
    return fake;
  });
  source.limit = &limit;
  source.values.hasChargeLimit = true;
  source.values.availableLimits = {80, 90};
  // No reading of this computer's battery yet: no charging section.
  source.values.macReading.reset();
  auto pane = open();
  loop.runUntilIdle();
  EXPECT_EQ(pane->findChild<QComboBox*>("chargeLimit"), nullptr);

  source.values.macReading = source.values.readings[DeviceKind::mac];
  source.changed();
  // Running until idle finishes both the redraw that brings the picker and the background read it
  // starts, so the spinner is already gone when the picker is checked.
  loop.runUntilIdle();
  settleWidgets();
  EXPECT_EQ(pane->findChild<QWidget*>("chargeLimitSpinner"), nullptr);
  QComboBox* picker = pane->findChild<QComboBox*>("chargeLimit");
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->currentText(), "80%");

  // Out of view and back: read again, so a limit set elsewhere shows.
  source.values.macReading.reset();
  source.changed();
  // The loop runs between the two changes so that the pane really takes the picker down. If the
  // reading came back before that, the pane might see no difference and have no reason to read
  // again.
  loop.runUntilIdle();
  ASSERT_NE(backend, nullptr);
  backend->current = 90;
  source.values.macReading = source.values.readings[DeviceKind::mac];
  source.changed();
  loop.runUntilIdle();
  settleWidgets();
  picker = pane->findChild<QComboBox*>("chargeLimit");
  ASSERT_NE(picker, nullptr);
  // The first read gave 80, so 90 can come only from a second read of the backend.
  EXPECT_EQ(picker->currentText(), "90%");
}

}  // namespace
}  // namespace voltaro
