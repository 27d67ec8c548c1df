// What a person reads in every scene `voltaro-probe ui` and `widget` render,
// and in `voltaro-probe status`: the texts as drawn (recorded from the
// painters, after eliding) never name the other system's devices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <cstdlib>

#include "glyphs/SymbolSet.h"
#include "panel/BatteryPanel.h"
#include "settings/PairingCodeView.h"
#include "testing/ManualLoop.h"
#include "tests/support/DrawnTextRecorder.h"
#include "tests/support/FakeReduceMotion.h"
#include "tools/probe/PanelScenes.h"
#include "tools/probe/SettingsScenes.h"
#include "tools/probe/StatusReport.h"
#include "widget/WidgetViews.h"

namespace voltaro::probe {
namespace {

// One clock value for scenes, loops and readings, so ages such as "Updated just now" come out the
// same on each run.
constexpr AbsoluteTime kSceneTime = 800000000;

// Creates the application once per process and keeps it until exit, since Qt allows a single
// instance and widgets need one. Tests that draw call this first, so they also work when run
// alone. The offscreen platform is set before construction, when Qt picks its platform, and lets
// the tests run without a display.
void ensureApplication() {
  static QApplication* app = nullptr;
  if (app) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps references to argc and argv, so they are static and outlive this call.
  static int argc = 1;
  static char name[] = "drawn_texts_tests";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
}

const QRegularExpression& otherSystemsNames() {
  // Matches whole words with their case: "Mac" is caught, while "Machine" and the raw text "mac"
  // pass.
  static const QRegularExpression names(R"(\b(Mac|iPhone|iPad|Apple Watch)\b)");
  return names;
}

// The drawn lines, joined, for a readable failure.
QString drawnText(QWidget& widget) {
  // The recorder takes the place of a pixmap: it has the widget's size, and render() paints the
  // widget and its children into it.
  testing::DrawnTextRecorder recorder(widget.size());
  widget.render(&recorder);
  return recorder.texts().join('\n');
}

void expectNoOtherSystemsNames(const QString& drawn) {
  // Without a match captured() is empty, so building the failure message is fine in either case.
  const QRegularExpressionMatch match = otherSystemsNames().match(drawn);
  EXPECT_FALSE(match.hasMatch()) << "\"" << match.captured().toStdString() << "\" in:\n" << drawn.toStdString();
}

// Each panel scene as `voltaro-probe ui --scene NAME` draws it: fully revealed.
QString panelSceneText(const std::string& name) {
  auto source = panelScene(name, kSceneTime);
  EXPECT_TRUE(source) << name;
  // EXPECT_TRUE records the failure but goes on, so this return keeps an unknown scene from being
  // dereferenced below.
  if (!source) return {};
  ManualLoop loop(kSceneTime);
  testing::FakeReduceMotion reduceMotion;
  SymbolSet symbols;
  // Declared after the objects it is built from, so it is destroyed before them.
  BatteryPanel panel({loop, *source, reduceMotion, symbols, nullptr, pairingBlockFactory(loop)});
  panel.setAttribute(Qt::WA_DontShowOnScreen);
  panel.show();
  panel.setReveal({true, false});
  // Work the panel has put on the loop runs before its ideal size is taken; the Qt events that
  // follow the resize are then handled before anything is drawn.
  loop.advance(2);
  panel.resize(panel.idealSize());
  QApplication::processEvents();
  return drawnText(panel);
}

// Draws one settings or pairing scene at its full height and returns its texts. The source is this
// call's own copy, and as a parameter it outlives the widget made from it.
QString settingsSceneText(const std::string& name, SceneSettingsSource source) {
  ManualLoop loop(kSceneTime);
  const Pairing pairing{std::vector<std::uint8_t>(32, 7), kSceneComputerName, DeviceKind::mac};
  std::unique_ptr<QWidget> widget = makeSettingsSceneWidget(name, loop, source, pairing);
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  widget->show();
  // Scenes without this button give null and are drawn as they are. Where it exists, it is clicked
  // before drawing so that the texts it brings up are checked too.
  if (auto* showCode = widget->findChild<QPushButton*>("showCode")) showCode->click();
  loop.runUntilIdle();
  QApplication::processEvents();
  // Wrapped texts make the height depend on the width, so the layout is asked for the height it
  // needs at the current width. The events before this line must be handled first, or the measure
  // could miss rows the click changed.
  widget->resize(widget->width(), widget->layout()->totalHeightForWidth(widget->width()));
  QApplication::processEvents();
  return drawnText(*widget);
}

// A blank drawing would pass the check for absent names, so each scene must also draw a known
// text. The scenes "typical" and "no-reading" are drawn again after the loop for wording that
// belongs to them alone.
TEST(DrawnTextsTest, PanelScenesNameThisComputerAndNoOtherSystemsDevices) {
  ensureApplication();
  for (const std::string& name : panelSceneNames()) {
    SCOPED_TRACE(name);
    const QString drawn = panelSceneText(name);
    // The recorder sees what is drawn: the footer, always.
    EXPECT_TRUE(drawn.contains("Quit")) << drawn.toStdString();
    expectNoOtherSystemsNames(drawn);
  }
  const QString typical = panelSceneText("typical");
  EXPECT_TRUE(typical.contains(kSceneComputerName)) << typical.toStdString();
  EXPECT_TRUE(typical.contains("3 h 15 min left on this computer")) << typical.toStdString();
  EXPECT_TRUE(typical.contains("Phone")) << typical.toStdString();
  EXPECT_TRUE(panelSceneText("no-reading").contains("Connect your phone or tablet"));
}

TEST(DrawnTextsTest, SettingsAndPairingScenesSayNoOtherSystemsNames) {
  ensureApplication();
  for (const std::string& name : settingsSceneNames()) {
    SCOPED_TRACE(name);
    const QString drawn = settingsSceneText(name, settingsScene(kSceneTime));
    // Guards the next check, which an empty text would pass without proving anything.
    EXPECT_FALSE(drawn.isEmpty());
    expectNoOtherSystemsNames(drawn);
  }
  // The rows a scene leaves out: approvals, the unsaved code, a refused limit.
  SceneSettingsSource asking = settingsScene(kSceneTime);
  asking.values.loginStatus = ServiceStatus::requiresApproval;
  asking.values.helperNeedsApproval = true;
  asking.values.isPairingSaved = false;
  // The same scene name as in the loop, drawn from the changed values, so that the approval texts
  // appear.
  const QString drawn = settingsSceneText("settings", asking);
  EXPECT_TRUE(drawn.contains(kSceneComputerName)) << drawn.toStdString();
  EXPECT_TRUE(drawn.contains("Percentage in the tray")) << drawn.toStdString();
  EXPECT_TRUE(drawn.contains("Allow in Settings\u2026")) << drawn.toStdString();
  expectNoOtherSystemsNames(drawn);
}

TEST(DrawnTextsTest, WidgetFamiliesNameThisComputer) {
  ensureApplication();
  BatteryEntry entry = sampleEntryAt(kSceneTime);
  // Set to the name the labels are searched for below.
  entry.computerName = kSceneComputerName;
  for (WidgetFamily family : {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large}) {
    SCOPED_TRACE(std::string(text(family)));
    const QSizeF size = widgetSize(family);
    testing::DrawnTextRecorder recorder(size.toSize());
    QPainter painter(&recorder);
    QStringList labels;
    // Painting also returns the accessible cells, so one call yields both the texts on screen and
    // the labels read aloud. They can differ, which is why both are checked for names.
    for (const AccessibleCell& cell : paintWidget(painter, family, entry, WidgetStyle{}, 1)) {
      labels.append(QString::fromStdString(cell.label));
    }
    painter.end();
    const QString drawn = recorder.texts().join('\n');
    EXPECT_TRUE(drawn.contains("%")) << drawn.toStdString();
    expectNoOtherSystemsNames(drawn);
    expectNoOtherSystemsNames(labels.join('\n'));
    // The computer's name is looked for in the labels rather than in the drawn text, which may be
    // elided.
    EXPECT_TRUE(labels.join('\n').contains(kSceneComputerName)) << labels.join('\n').toStdString();
  }
}

TEST(DrawnTextsTest, StatusTextsNameThisComputer) {
  MacSnapshot snapshot;
  // The watch has no report of its own: its 15% travels as the second reading in the phone's
  // report and still becomes a separate row in the lines below.
  snapshot.reports[DeviceKind::iPhone] = {DeviceKind::iPhone, BatteryReading{42, ChargeState::onBattery, kSceneTime},
                                          BatteryReading{15, ChargeState::onBattery, kSceneTime}, std::nullopt};
  snapshot.reports[DeviceKind::iPad] = {DeviceKind::iPad, BatteryReading{80, ChargeState::charging, kSceneTime},
                                        std::nullopt, std::nullopt};
  const BatteryRows rows =
      batteryRows(BatteryReading{60, ChargeState::onBattery, kSceneTime}, snapshot, AppSettings{}, kSceneTime);
  QStringList lines;
  for (const std::string& line : statusLines(rows, kSceneTime, "Desk Linux")) lines.append(QString::fromStdString(line));
  const std::string json = dumpJson(statusDocument(rows, kSceneTime, "Desk Linux"));
  const std::string waybar = dumpJson(waybarObject(rows, kSceneTime, "Desk Linux"));
  // The rows come as phone, tablet, watch, computer, and the last one takes the name passed in.
  // All readings carry the scene time, hence "just now" throughout.
  EXPECT_EQ(lines, (QStringList{"Phone 42% \u00b7 On battery \u00b7 Updated just now",
                                "Tablet 80% \u00b7 Charging \u00b7 Updated just now",
                                "Watch 15% \u00b7 On battery \u00b7 Updated just now",
                                "Desk Linux 60% \u00b7 On battery \u00b7 Updated just now"}));
  for (const QString& text : {lines.join('\n'), QString::fromStdString(waybar)}) expectNoOtherSystemsNames(text);
  // The machine-readable values stay: the kinds' raw texts are not names.
  EXPECT_NE(json.find(R"("device":"iphone","name":"Phone")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("device":"mac","name":"Desk Linux")"), std::string::npos) << json;
}

}  // namespace
}  // namespace voltaro::probe
