/*
 * Draws tray glyphs offscreen and judges them by their pixels: the box they cover, the colours
 * that are fully opaque and how many pixels are dark or light. The fixture hands the renderer a
 * foreground the tests can change between drawings, so a result depends on the image description,
 * the pixel size and that foreground. One test leaves the renderer aside and compares a
 * compositing group painted in bands with the same group painted whole. The last one runs the
 * rendering in a process of its own and passes the verdict back as an exit code.
 */
#include "tray/GlyphTrayIconRenderer.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "glyphs/CompositingGroup.h"
#include "glyphs/GlyphStyle.h"
#include "glyphs/SymbolSet.h"
#include "tests/glyphs/OffscreenGui.h"

namespace voltaro {
namespace {

using testing::ensureOffscreenGui;

// A foreground under the test's control. set() stores the colour before it notifies, so a listener
// that reads color() gets the new value. Writing to colour or known directly notifies nobody,
// which some tests use to change the ink without counting a change.
class FixedForeground final : public TrayForeground {
 public:
  QColor color() const override { return colour; }
  bool isKnown() const override { return known; }
  void set(const QColor& next) {
    colour = next;
    if (onChanged) onChanged();
  }
  QColor colour = Qt::black;
  bool known = true;
};

// isTemplate is derived from the tint here: an image without a tint is a template and takes the
// foreground colour, a tinted one keeps its own. Callers that want a title set it afterwards.
MenuBarImage imageOf(MenuBarGlyph glyph, std::int64_t level, ChargeState state, MenuBarTint tint, bool bolt = false) {
  MenuBarImage image;
  image.glyph = glyph;
  image.reading = BatteryReading{level, state, 0};
  image.tint = tint;
  image.showsBolt = bolt;
  image.isTemplate = tint == MenuBarTint::none;
  return image;
}

// A default-constructed image has to mean the plug; the tests depend on that.
MenuBarImage plugImage() { return MenuBarImage{}; }

// The box around every pixel with any alpha; empty when none.
QRect coveredBox(const QImage& image) {
  // A default QRect is null, and uniting a null rectangle with another gives the other, so the
  // first covered pixel starts the box instead of stretching it from the origin.
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// The colours of the fully opaque pixels.
std::set<QRgb> opaqueColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Antialiased edges have partial alpha and are left out. A glyph drawn in one colour
      // therefore gives a set with exactly one entry, which the colour tests compare against.
      if (qAlpha(image.pixel(x, y)) == 255) colours.insert(image.pixel(x, y));
    }
  }
  return colours;
}

class GlyphTrayIconRendererTest : public ::testing::Test {
 protected:
  // GoogleTest constructs the fixture, renderer included, before it calls SetUp. Construction must
  // therefore not need the GUI application; drawing may.
  void SetUp() override { ensureOffscreenGui(); }

  FixedForeground foreground_;
  SymbolSet symbols_;
  // Members are built in declaration order, so the renderer has to stay below the foreground and
  // the symbols it is given.
  GlyphTrayIconRenderer renderer_{foreground_, symbols_};
};

// Checks the geometry for each kind of glyph, with the extremes that change its shape: a full
// battery, a bolt, and a three-digit number.
TEST_F(GlyphTrayIconRendererTest, EveryKindFillsEachSquareSizeCentredInsideAOnePixelMargin) {
  struct Case {
    const char* name;
    MenuBarImage image;
    double reach = 1;  // of the inner square, on the longer side; the symbol has its own padding
  };
  const Case cases[] = {
      {"plug", plugImage(), 0.8},
      {"icon", imageOf(MenuBarGlyph::batteryIcon, 50, ChargeState::onBattery, MenuBarTint::none)},
      {"icon full", imageOf(MenuBarGlyph::batteryIcon, 100, ChargeState::onBattery, MenuBarTint::green)},
      {"icon charging", imageOf(MenuBarGlyph::batteryIcon, 10, ChargeState::charging, MenuBarTint::green, true)},
      {"number", imageOf(MenuBarGlyph::batteryWithNumber, 100, ChargeState::onBattery, MenuBarTint::none)},
      {"number bolt", imageOf(MenuBarGlyph::batteryWithNumber, 85, ChargeState::charging, MenuBarTint::green, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<QImage> images = renderer_.render(c.image);
    // The loop uses the position of an image to look up its size, so a differing count has to stop
    // the test first.
    ASSERT_EQ(images.size(), kTrayIconSizesInPixels.size());
    for (size_t i = 0; i < images.size(); ++i) {
      const int size = kTrayIconSizesInPixels[i];
      SCOPED_TRACE(size);
      const QImage& image = images[i];
      EXPECT_EQ(image.size(), QSize(size, size));
      EXPECT_EQ(image.format(), QImage::Format_ARGB32);
      const QRect box = coveredBox(image);
      ASSERT_FALSE(box.isEmpty());
      // Nothing in the margin, and the glyph fills the rest on its longer side.
      EXPECT_TRUE(QRect(1, 1, size - 2, size - 2).contains(box));
      // At 32 pixels the inner square is 30 wide. The plug must then reach floor(0.8 * 30) - 1 =
      // 23 pixels and the other glyphs 30 - 1 = 29; the one pixel taken off allows for rounding.
      EXPECT_GE(std::max(box.width(), box.height()), std::floor(c.reach * (size - 2)) - 1);
      // Centred to within a pixel either way.
      EXPECT_LE(std::abs(box.left() - (size - 1 - box.right())), 2);
      // box.top() is the number of empty rows above the glyph and size - 1 - box.bottom() the
      // number below. A difference of 2 means the glyph sits one pixel off centre.
      EXPECT_LE(std::abs(box.top() - (size - 1 - box.bottom())), 2);
    }
  }
}

// The same renderer draws after each change, so a colour kept from an earlier drawing would show
// up as a wrong set of opaque pixels.
TEST_F(GlyphTrayIconRendererTest, TemplateTakesTheForegroundAndFollowsItsChange) {
  int changes = 0;
  renderer_.onForegroundChanged = [&] { ++changes; };
  const MenuBarImage images[] = {plugImage(),
                                 imageOf(MenuBarGlyph::batteryIcon, 50, ChargeState::onBattery, MenuBarTint::none),
                                 imageOf(MenuBarGlyph::batteryWithNumber, 64, ChargeState::onBattery, MenuBarTint::none)};
  for (const QColor& colour : {QColor(Qt::black), QColor(Qt::white), QColor(200, 100, 50)}) {
    foreground_.set(colour);
    for (const MenuBarImage& image : images) {
      SCOPED_TRACE(static_cast<int>(image.glyph));
      EXPECT_EQ(opaqueColours(renderer_.renderSquare(image, 32)), std::set<QRgb>{colour.rgba()})
          << colour.name().toStdString();
    }
  }
  // One notification for each set(). The first sets black over the default black and still counts,
  // because set() does not compare the colours.
  EXPECT_EQ(changes, 3);
}

// A tint does not take the panel's ink, but its shade follows the look that the ink implies.
TEST_F(GlyphTrayIconRendererTest, TintsKeepTheirColourWhateverTheForeground) {
  for (const QColor& panelInk : {QColor(Qt::black), QColor(Qt::white)}) {
    foreground_.set(panelInk);
    // White ink implies a dark panel, so the expected system colours are those of the dark
    // appearance.
    const Appearance look = panelInk == QColor(Qt::white) ? Appearance::dark : Appearance::light;
    struct Case {
      MenuBarTint tint;
      QColor expected;
    };
    for (const Case& c : {Case{MenuBarTint::red, systemRed(look)}, Case{MenuBarTint::green, systemGreen(look)},
                          Case{MenuBarTint::yellow, systemYellow(look)}}) {
      SCOPED_TRACE(c.expected.name().toStdString());
      EXPECT_EQ(opaqueColours(renderer_.renderSquare(imageOf(MenuBarGlyph::batteryIcon, 60, ChargeState::onBattery, c.tint), 48)),
                std::set<QRgb>{c.expected.rgba()});
      EXPECT_EQ(opaqueColours(renderer_.renderSquare(
                    imageOf(MenuBarGlyph::batteryWithNumber, 60, ChargeState::onBattery, c.tint), 48)),
                std::set<QRgb>{c.expected.rgba()});
    }
  }
}

// The absence of a reading selects the plug, even when the glyph field asks for a battery.
TEST_F(GlyphTrayIconRendererTest, DrawsThePlugWithoutAReadingAndTheLevelWithOne) {
  const QImage plug = renderer_.renderSquare(plugImage(), 64);
  // The plug is a tall symbol; the battery glyph is wide.
  EXPECT_GT(coveredBox(plug).height(), 40);
  // Only the reading is removed from an otherwise ordinary battery image, and the result must
  // equal the plug pixel for pixel.
  EXPECT_EQ(plug, renderer_.renderSquare(
                      [] {
                        MenuBarImage image = imageOf(MenuBarGlyph::batteryIcon, 50, ChargeState::onBattery, MenuBarTint::none);
                        image.reading.reset();
                        return image;
                      }(),
                      64));
  // 62 is the 64-pixel square less a one-pixel margin on both sides, which is also why the symbol
  // is painted at (1, 1).
  const QImage symbol = symbols_.image("powerplug", QSize(62, 62), Qt::black, 1);
  QImage expected(64, 64, QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::transparent);
  QPainter painter(&expected);
  painter.drawImage(1, 1, symbol);
  painter.end();
  // QImage comparison includes the format, so the premultiplied canvas is converted to the format
  // that the renderer returns.
  EXPECT_EQ(plug, expected.convertToFormat(QImage::Format_ARGB32));

  const QImage low = renderer_.renderSquare(imageOf(MenuBarGlyph::batteryIcon, 20, ChargeState::onBattery, MenuBarTint::none), 64);
  const QImage high = renderer_.renderSquare(imageOf(MenuBarGlyph::batteryIcon, 80, ChargeState::onBattery, MenuBarTint::none), 64);
  // The same limit of 40 separates the two shapes: the plug is taller, the battery lower.
  EXPECT_LT(coveredBox(high).height(), 40);
  EXPECT_NE(low, high);
}

// Linux lists each thread of the process as an entry in this directory. Names that start with a
// dot are the directory links, not threads. Returns -1 when the directory can't be opened.
int threadCount() {
  int count = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return -1;
  while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
  ::closedir(tasks);
  return count;
}

// Renders every kind at every size; exits 0 when no thread was started.
[[noreturn]] void renderAndCountThreads() {
  // This runs outside the fixture, so it sets up the GUI application and the renderer's inputs
  // itself.
  ensureOffscreenGui();
  FixedForeground foreground;
  SymbolSet symbols;
  GlyphTrayIconRenderer renderer{foreground, symbols};
  // Fonts and the symbol file load on first use.
  renderer.renderSquare(imageOf(MenuBarGlyph::batteryWithNumber, 50, ChargeState::onBattery, MenuBarTint::none), 16);
  renderer.renderSquare(plugImage(), 16);
  // Counted after the two warm-up drawings, so that a thread started by first-time loading is not
  // blamed on rendering.
  const int before = threadCount();
  const MenuBarImage images[] = {
      plugImage(),
      imageOf(MenuBarGlyph::batteryIcon, 50, ChargeState::onBattery, MenuBarTint::none),
      imageOf(MenuBarGlyph::batteryIcon, 10, ChargeState::charging, MenuBarTint::green, true),
      imageOf(MenuBarGlyph::batteryWithNumber, 85, ChargeState::charging, MenuBarTint::red, true),
  };
  for (const MenuBarImage& image : images) {
    renderer.render(image);
    renderer.renderWithTitle(image);
  }
  // The outline belongs to template images under a guessed foreground, hence the untinted
  // images[1] below, with a title so that the text path is drawn as well.
  foreground.known = false;  // with the outline
  MenuBarImage titled = images[1];
  titled.title = "50%";
  renderer.render(titled);
  renderer.renderWithTitle(titled);
  // Both counts would be -1 if the thread list could not be read, and equal; before > 0 turns that
  // into a failure.
  std::exit(before > 0 && threadCount() == before ? 0 : 1);
}

// The pixels of each lightness: dark (below a quarter), light (above three
// quarters), counted where they are mostly opaque.
std::pair<int, int> darkAndLight(const QImage& image) {
  int dark = 0;
  int light = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // The limit of 160 out of 255 drops faint edge pixels, whose colour says little about the
      // glyph.
      if (pixel.alpha() < 160) continue;
      // Lightness is the mean of the strongest and weakest channel, so pure red has 0.5 and counts
      // as neither dark nor light.
      dark += pixel.lightnessF() < 0.25 ? 1 : 0;
      light += pixel.lightnessF() > 0.75 ? 1 : 0;
    }
  }
  return {dark, light};
}

// With the default black foreground, light pixels can come only from an outline. That makes the
// light count a test for the outline.
TEST_F(GlyphTrayIconRendererTest, AGuessedForegroundOutlinesTheTemplateGlyphAndItsTitle) {
  MenuBarImage image = imageOf(MenuBarGlyph::batteryIcon, 60, ChargeState::onBattery, MenuBarTint::none);
  image.title = "60%";
  const auto [darkKnown, lightKnown] = darkAndLight(renderer_.renderSquare(image, 32));
  EXPECT_GT(darkKnown, 0);
  EXPECT_EQ(lightKnown, 0);

  // Changed without a notification: the renderer has to ask isKnown() when it draws.
  foreground_.known = false;
  const auto [dark, light] = darkAndLight(renderer_.renderSquare(image, 32));
  EXPECT_GT(dark, 0);
  EXPECT_GT(light, dark / 2) << "a light outline around the black glyph";
  const auto [wideDark, wideLight] = darkAndLight(renderer_.renderWide(image, 32));
  // Both drawings are 32 pixels high and contain the glyph, so the additional light pixels must
  // lie around the title.
  EXPECT_GT(wideLight, light) << "the title is outlined too";

  // Tints read on either bar; they get none.
  const QImage red = renderer_.renderSquare(imageOf(MenuBarGlyph::batteryIcon, 10, ChargeState::onBattery,
                                                    MenuBarTint::red), 32);
  // The dark count is ignored here; a light count of zero is what shows that no outline was added.
  EXPECT_EQ(darkAndLight(red).second, 0);
}

// The glyph is red and the foreground white, so the colour of the text tells which of the two it
// was drawn with.
TEST_F(GlyphTrayIconRendererTest, TheTitleGoesRightOfTheGlyphInTheForegroundColour) {
  MenuBarImage image = imageOf(MenuBarGlyph::batteryIcon, 15, ChargeState::onBattery, MenuBarTint::red);
  image.title = "15%";
  foreground_.colour = Qt::white;
  const std::vector<QImage> wide = renderer_.renderWithTitle(image);
  ASSERT_EQ(wide.size(), kTrayIconSizesInPixels.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const int size = kTrayIconSizesInPixels[i];
    SCOPED_TRACE(size);
    EXPECT_EQ(wide[i].height(), size);
    // The glyph takes one square, so the title needs more than another square's width.
    EXPECT_GT(wide[i].width(), 2 * size);
    // The glyph's square is as it would be alone.
    EXPECT_EQ(wide[i].copy(0, 0, size, size), renderer_.renderSquare(image, size));
    // Right of it, white text (not the red tint).
    const QImage title = wide[i].copy(size, 0, wide[i].width() - size, size);
    EXPECT_GT(darkAndLight(title).second, 0);
    // The tint is looked up for the same white foreground, since its shade depends on it.
    EXPECT_FALSE(opaqueColours(title).contains(menuBarTintColor(MenuBarTint::red, Qt::white).rgba()));
  }
  // Without a title, the squares.
  image.title.clear();
  EXPECT_EQ(renderer_.renderWithTitle(image), renderer_.render(image));
}

// The icon is painted in clipped bands; a group (a fill with a number cut out
// of it) painted band by band under a fractional scale must give the same
// pixels as one painted whole, with no seam where two bands meet.
TEST(CompositingGroupTest, ClippedBandsGiveThePixelsOfOneWholePaint) {
  ensureOffscreenGui();
  const int side = 64;
  const auto paintGroup = [](QPainter& painter) {
    // setTransform replaces the transform, so every call paints in the same place. The group lands
    // on x 3.3 to 58.1 and y 17.6 to 47.74 (22 * 1.37 = 30.14 high), which puts its edges between
    // pixels.
    painter.setTransform(QTransform::fromTranslate(3.3, 17.6).scale(1.37, 1.37));
    CompositingGroup group(painter, QRectF(0, 0, 40, 22));
    group.painter().setBrush(QColor(0, 0, 0, 230));
    group.painter().drawRoundedRect(QRectF(1, 1, 38, 20), 4, 4);
    // DestinationOut removes what is already there in proportion to the alpha of the new shape.
    // Its own colour does not matter.
    group.painter().setCompositionMode(QPainter::CompositionMode_DestinationOut);
    group.painter().drawEllipse(QRectF(12, 4, 14, 14));
  };
  QImage whole(side, side, QImage::Format_ARGB32_Premultiplied);
  whole.fill(Qt::transparent);
  {
    QPainter painter(&whole);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGroup(painter);
  }
  QImage banded(side, side, QImage::Format_ARGB32_Premultiplied);
  banded.fill(Qt::transparent);
  {
    QPainter painter(&banded);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int top = 0; top < side; top += 4) {
      painter.save();
      // The clip is set while the transform is still the identity, so it is in device pixels.
      // restore() brings that state back for the next band; without it the next clip would be
      // scaled and shifted. Eight of the sixteen bands cross the group, those from row 16 to row
      // 47.
      painter.setClipRect(QRectF(0, top, side, 4));
      paintGroup(painter);
      painter.restore();
    }
  }
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      ASSERT_EQ(banded.pixel(x, y), whole.pixel(x, y)) << "at " << x << "," << y;
    }
  }
}

// Qt may blend a large fill on its GUI thread pool; an icon update must not
// start those threads (they wake again to expire). Checked in a fresh process,
// where no pool thread is left over from other tests.
TEST(GlyphTrayIconRendererThreadsTest, RenderingEveryKindStartsNoThread) {
  // The threadsafe style runs the test binary again for this test instead of only forking, which
  // is what gives the fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(renderAndCountThreads(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace voltaro
