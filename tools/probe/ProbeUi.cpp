// voltaro-probe ui: renders the panel's content for a made-up scene, fully
// revealed, into a PNG file, for a person to look at.
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "panel/PanelChrome.h"
#include "panel/BatteryPanel.h"
#include "settings/PairingCodeView.h"
#include "testing/ManualLoop.h"
#include "tools/probe/PanelScenes.h"
#include "tools/probe/ProbeCommand.h"
#include "tools/probe/ProbeLook.h"
#include "tools/probe/ProbePairing.h"
#include "tools/probe/SettingsScenes.h"

namespace voltaro::probe {
namespace {

// Image pixels per logical pixel: a panel 300 wide gives an image 600 wide.
constexpr double kScale = 2;
// A fixed moment for both the scenes and the loop's clock, so times in the picture don't change
// from run to run.
constexpr AbsoluteTime kSceneTime = 800000000;

constexpr const char* kUsage =
    "usage: voltaro-probe ui --scene NAME [--appearance light|dark] --out FILE\n"
    "       voltaro-probe ui --list\n"
    "Renders the panel's content, or the settings pane, for a made-up scene into the PNG\n"
    "FILE; --list prints the scenes' names. The settings scenes show the stored pairing.\n";

int usage(const std::string& problem) { return probeUsageError("ui", problem, kUsage); }

// Draws the widget at its current size, so the caller must have resized it and let the layout
// settle. The chrome is painted first and the widget's children over it. On failure it prints the
// reason itself, and the caller has only to turn false into an exit status.
bool savePanelImage(QWidget& widget, const std::string& out) {
  const QSize size = widget.size();
  QImage image(size * kScale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(kScale);
  // A new QImage holds undefined pixels; clearing them also leaves whatever the chrome doesn't
  // cover transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  PanelChromeStyle::paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), widget.palette(), true);
  // DrawChildren without DrawWindowBackground keeps the widget's own background from covering the
  // chrome just painted.
  widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  painter.end();
  if (!image.save(QString::fromStdString(out), "PNG")) {
    std::fprintf(stderr, "voltaro-probe ui: couldn't write %s\n", out.c_str());
    return false;
  }
  return true;
}

void startOffscreen(bool dark);

// The settings pane (made-up values, the stored pairing) or the pairing block.
int renderSettingsScene(const std::string& scene, bool dark, const std::string& out) {
  // Read before Qt starts, so without a pairing the command ends here with the reason and status
  // 1.
  auto pairing = storedPairing();
  if (const auto* failure = std::get_if<std::string>(&pairing)) {
    std::fprintf(stderr, "voltaro-probe ui: %s\n", failure->c_str());
    return 1;
  }
  // Must precede the first widget, which can't be constructed without a QApplication.
  startOffscreen(dark);
  // The loop and the source are declared before the widget, so they are destroyed after it.
  ManualLoop loop(kSceneTime);
  SceneSettingsSource source = settingsScene(kSceneTime);
  std::unique_ptr<QWidget> widget = makeSettingsSceneWidget(scene, loop, source, std::get<Pairing>(pairing));
  // Set before show(), which then polishes and lays out the widget without putting a window on the
  // screen.
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  widget->show();
  if (scene == "settings") {
    // Open the pairing block as a click on "Show Code" would.
    if (auto* showCode = widget->findChild<QPushButton*>("showCode")) showCode->click();
  }
  // First the work queued on the manual loop, including what the click started, then Qt's own
  // events; the height asked for next depends on both.
  loop.runUntilIdle();
  QApplication::processEvents();
  // The panel follows the content's height at its fixed width.
  widget->resize(widget->width(), widget->layout()->totalHeightForWidth(widget->width()));
  // Delivers what the resize set off, so the children are in their final places when the picture
  // is taken.
  QApplication::processEvents();
  return savePanelImage(*widget, out) ? 0 : 1;
}

// Unlike the application in runUi, this one is never deleted: it has to outlive this call, as the
// caller builds its widgets afterwards. The palette is set last because it needs the application.
void startOffscreen(bool dark) {
  preferOffscreenPlatform();
  static int argc = 1;
  static char name[] = "voltaro-probe";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  QApplication::setPalette(probePalette(dark));
}

// Reads the flags in order, then takes one of two paths: settings scenes go to
// renderSettingsScene, other names are looked up as panel scenes. A repeated flag keeps its last
// value. Status 2 means an unknown scene, 1 a picture that couldn't be made.
int runUi(const std::vector<std::string>& args) {
  std::string scene;
  std::string out;
  bool dark = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Takes no value and ends the command at once, so it works without --scene and --out, but a
    // mistake in an earlier argument is reported first.
    if (flag == "--list") {
      for (const std::string& name : panelSceneNames()) std::printf("%s\n", name.c_str());
      for (const std::string& name : settingsSceneNames()) std::printf("%s\n", name.c_str());
      return 0;
    }
    // Guards the ++i below, which steps over the value so that it isn't read as a flag.
    if (i + 1 >= args.size()) return usage(flag + " needs a value");
    const std::string& value = args[++i];
    if (flag == "--scene") scene = value;
    else if (flag == "--out") out = value;
    else if (flag == "--appearance" && (value == "light" || value == "dark")) dark = value == "dark";
    else if (flag == "--appearance") return usage("--appearance must be light or dark");
    else return usage("unknown option " + flag);
  }
  if (scene.empty() || out.empty()) return usage("--scene and --out are required");
  // Has to branch off before the QApplication below, since startOffscreen makes its own and a
  // process can have only one.
  if (isSettingsScene(scene)) return renderSettingsScene(scene, dark, out);
  auto source = panelScene(scene, kSceneTime);
  if (!source) {
    std::fprintf(stderr, "voltaro-probe ui: no scene named %s (see --list)\n", scene.c_str());
    return 2;
  }

  preferOffscreenPlatform();
  static int argc = 1;
  static char name[] = "voltaro-probe";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setPalette(probePalette(dark));

  ManualLoop loop(kSceneTime);
  NoReducedMotion reduceMotion;
  SymbolSet symbols;
  // Everything the panel is given is declared above it and so outlives it.
  BatteryPanel panel({loop, *source, reduceMotion, symbols, nullptr, pairingBlockFactory(loop)});
  panel.setAttribute(Qt::WA_DontShowOnScreen);
  panel.show();
  panel.setReveal({true, false});
  // Moves the manual loop on by 2 so the reveal is over before idealSize() is asked; no real time
  // is waited.
  loop.advance(2);
  panel.resize(panel.idealSize());
  QApplication::processEvents();
  if (scene == "history") {
    // Clicked open once the panel is at rest, and let unfold.
    panel.model().toggleChart(HistoryKey::of(DeviceKind::iPhone));
    loop.advance(2);
    // The unfolded chart changes the size the panel wants, so it is fitted a second time.
    panel.resize(panel.idealSize());
    QApplication::processEvents();
  }
  if (scene == "copied") {
    // Clicked once the panel is at rest; "Copied" stays up for 2 s.
    if (auto* copy = panel.findChild<QPushButton*>("copyCode")) copy->click();
    // The loop is not advanced here as it is for the chart: another 2 s would use up the time
    // "Copied" stays.
    QApplication::processEvents();
  }

  // Taken only after the scene's clicks, which may have resized the panel.
  const QSize size = panel.size();
  QImage image(size * kScale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(kScale);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  PanelChromeStyle::paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), panel.palette(), true);
  panel.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  painter.end();
  if (!image.save(QString::fromStdString(out), "PNG")) {
    std::fprintf(stderr, "voltaro-probe ui: couldn't write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

const bool registered = registerProbeCommand({"ui", "render the panel's content for a made-up scene", kUsage, runUi});

}  // namespace
}  // namespace voltaro::probe
