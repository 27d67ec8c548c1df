#include "settings/PairingCodeView.h"
#include "settings/SettingsPaneView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "testing/ManualLoop.h"

namespace voltaro {
namespace {

void ensureApplication() {
  static QApplication* app = nullptr;
  if (app) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "settings_views_tests";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
}

class RecordingSource final : public SettingsSource {
 public:
  SettingsInputs inputs() const override { return values; }
  ObserverId addObserver(std::function<void()> observer) override {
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
  ChargeLimit* chargeLimit() override { return nullptr; }

  static std::string on(bool v) { return v ? "on" : "off"; }

  SettingsInputs values;
  std::vector<std::string> calls;
  std::map<ObserverId, std::function<void()>> observers;
  ObserverId lastObserver = 0;
};

class SettingsViewsTest : public ::testing::Test {
 protected:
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
    pane->setAttribute(Qt::WA_DontShowOnScreen);
    pane->show();
    return pane;
  }

  QCheckBox* checkBox(QWidget& pane, const QString& title) {
    for (QCheckBox* box : pane.findChildren<QCheckBox*>()) {
      if (box->text() == title && box->isVisible()) return box;
    }
    return nullptr;
  }

  ManualLoop loop;
  RecordingSource source;
  int closes = 0;
};

TEST_F(SettingsViewsTest, EachToggleWritesItsSetting) {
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
  EXPECT_TRUE(source.calls.empty());
  auto* level = pane->findChild<QComboBox*>("autoLowPowerLevel");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->currentText(), "Never");
  level->setCurrentIndex(level->findData("30"));  // not a user's choice
  EXPECT_TRUE(source.calls.empty());
  Q_EMIT level->activated(level->findData("30"));
  EXPECT_EQ(source.calls, (std::vector<std::string>{"autoLowPowerLevel 30", "ensureHelper", "evaluate"}));

  source.values.autoLowPowerLevel = 20;
  pane = open();
  source.calls.clear();
  level = pane->findChild<QComboBox*>("autoLowPowerLevel");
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
  QCheckBox* after = checkBox(*pane, "Fully charged");
  ASSERT_NE(after, nullptr);
  EXPECT_FALSE(after->isChecked());

  pane.reset();
  EXPECT_TRUE(source.observers.empty());
}

TEST_F(SettingsViewsTest, ReturnRunsDone) {
  auto pane = open();
  QCheckBox* box = checkBox(*pane, "Fully charged");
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
  pane = open();
  EXPECT_EQ(pane->findChild<QPushButton*>("showCode")->text(), "Show Code");
  EXPECT_EQ(pane->findChild<PairingCodeView*>("pairingCode"), nullptr);
}

std::string zbarRaw(const QString& file) {
  std::string output;
  const std::string command = "zbarimg --quiet --raw -Sdisable -Sqrcode.enable '" + file.toStdString() + "' 2>/dev/null";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::array<char, 512> buffer{};
  std::size_t n = 0;
  while (pipe && (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) output.append(buffer.data(), n);
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

TEST_F(SettingsViewsTest, PairingViewOnScreenDecodesToTheLinkAndCopies) {
  PairingCodeModel model(loop, [](const std::string& link) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(link));
  });
  PairingCodeView view(model, [] {});
  const std::string link = pairingURL(source.values.pairing);
  view.show(model.content(source.values.pairing, false, true));
  view.setFixedWidth(360);
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.QWidget::show();
  view.resize(360, view.layout()->totalHeightForWidth(360));
  QApplication::processEvents();

  const QString file = QString::fromStdString(
      (std::filesystem::temp_directory_path() / ("voltaro-pairing-" + std::to_string(::getpid()) + ".png")).string());
  QPalette palette = view.palette();
  palette.setColor(QPalette::Window, Qt::white);
  view.setPalette(palette);
  view.setAutoFillBackground(true);
  ASSERT_TRUE(view.grab().save(file, "PNG"));
  EXPECT_EQ(zbarRaw(file), link);
  std::filesystem::remove(file.toStdString());

  view.findChild<QPushButton*>("copyCode")->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), link);
  EXPECT_TRUE(model.isCopied());
  loop.advance(2);
  EXPECT_FALSE(model.isCopied());
}

}  // namespace
}  // namespace voltaro
