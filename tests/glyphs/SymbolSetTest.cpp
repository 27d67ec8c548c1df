/*
 * Draws symbols with SymbolSet and judges the images by their pixels. coverage() sorts covered
 * pixels into opaque and partial ones and counts those whose colour strays; the tests combine
 * these counts with checks on size, null images and cache keys. Each test makes sure the offscreen
 * application exists before it draws, and builds its own SymbolSet, so the number of cached images
 * starts from nothing.
 */
#include "glyphs/SymbolSet.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/glyphs/OffscreenGui.h"

namespace voltaro {
namespace {

using testing::ensureOffscreenGui;

struct Coverage {
  int opaque = 0;    // alpha 255
  int partial = 0;   // 0 < alpha < 255
  int wrongColour = 0;  // a covered pixel whose colour is not the one asked for
};

// Counts covered pixels and those whose un-premultiplied colour strays from
// `color` by more than rounding allows at their alpha.
Coverage coverage(const QImage& image, const QColor& color) {
  // ARGB32 holds un-premultiplied channels. In the premultiplied format they are scaled by alpha
  // and could not be compared with the colour directly.
  const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
  Coverage result;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      const QRgb pixel = plain.pixel(x, y);
      const int alpha = qAlpha(pixel);
      if (alpha == 0) continue;
      (alpha == 255 ? result.opaque : result.partial)++;
      // Premultiplied 8-bit channels lose precision as alpha falls, so the allowance grows: none
      // at alpha 255, 3 at 128 and 27 at 10.
      const int tolerance = alpha == 255 ? 0 : 2 + 255 / alpha;
      if (std::abs(qRed(pixel) - color.red()) > tolerance || std::abs(qGreen(pixel) - color.green()) > tolerance ||
          std::abs(qBlue(pixel) - color.blue()) > tolerance) {
        ++result.wrongColour;
      }
    }
  }
  return result;
}

TEST(SymbolSetTest, EveryNameDrawsInTheColourAskedFor) {
  ensureOffscreenGui();
  SymbolSet symbols;
  const QColor colour(30, 144, 255);
  // Pins the number of symbols; adding or removing one means changing it here.
  ASSERT_EQ(SymbolSet::names().size(), 24u);
  for (std::string_view name : SymbolSet::names()) {
    SCOPED_TRACE(std::string(name));
    EXPECT_TRUE(SymbolSet::has(name));
    const QImage image = symbols.image(name, QSize(24, 24), colour, 2);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(48, 48));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    // Of the 48 × 48 = 2304 pixels, more than 92 must be opaque and fewer than 1728 covered at
    // all.
    const Coverage c = coverage(image, colour);
    // A real drawing: solid strokes, antialiased edges, mostly background.
    EXPECT_GT(c.opaque, 48 * 48 / 25);
    EXPECT_GT(c.partial, 0);
    EXPECT_LT(c.opaque + c.partial, 48 * 48 * 3 / 4);
    EXPECT_EQ(c.wrongColour, 0);
  }
}

TEST(SymbolSetTest, SymbolsAreDistinctDrawings) {
  ensureOffscreenGui();
  SymbolSet symbols;
  const auto& names = SymbolSet::names();
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t j = i + 1; j < names.size(); ++j) {
      // QImage compares contents, so this also catches two names that lead to the same drawing.
      // With 24 names it makes 276 comparisons.
      EXPECT_NE(symbols.image(names[i], QSize(16, 16), Qt::black, 1), symbols.image(names[j], QSize(16, 16), Qt::black, 1))
          << names[i] << " and " << names[j];
    }
  }
}

TEST(SymbolSetTest, UnknownNamesAndEmptySizesGiveNullImages) {
  ensureOffscreenGui();
  SymbolSet symbols;
  EXPECT_FALSE(SymbolSet::has("battery.100percent"));
  EXPECT_FALSE(SymbolSet::has(""));
  EXPECT_TRUE(symbols.image("battery.100percent", QSize(16, 16), Qt::black, 1).isNull());
  // A name that reads like a path is just an unknown name; it must not reach the drawing by
  // another route.
  EXPECT_TRUE(symbols.image("../symbols/powerplug", QSize(16, 16), Qt::black, 1).isNull());
  // With a name that is otherwise drawable, an empty width or a scale of 0 alone is enough for a
  // null image.
  EXPECT_TRUE(symbols.image("powerplug", QSize(0, 16), Qt::black, 1).isNull());
  EXPECT_TRUE(symbols.image("powerplug", QSize(16, 16), Qt::black, 0).isNull());

  QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  // Painting an unknown name has to leave the canvas as it was, fully transparent.
  symbols.paint(painter, "no.such.symbol", QRectF(0, 0, 20, 20), Qt::black);
  painter.end();
  EXPECT_EQ(coverage(canvas, Qt::black).opaque + coverage(canvas, Qt::black).partial, 0);
}

TEST(SymbolSetTest, CacheKeysOnNameSizeColourAndScale) {
  ensureOffscreenGui();
  SymbolSet symbols;
  const QImage first = symbols.image("bolt.fill", QSize(16, 16), Qt::red, 2);
  // Equal cache keys mean both QImages share the same data, so the second call returned the stored
  // image and didn't draw again.
  EXPECT_EQ(symbols.image("bolt.fill", QSize(16, 16), Qt::red, 2).cacheKey(), first.cacheKey());
  EXPECT_EQ(symbols.cachedImageCount(), 1u);

  for (const QImage& other : {symbols.image("bolt.fill", QSize(16, 16), Qt::blue, 2),
                              symbols.image("bolt.fill", QSize(20, 16), Qt::red, 2),
                              symbols.image("bolt.fill", QSize(16, 16), Qt::red, 1),
                              symbols.image("powerplug", QSize(16, 16), Qt::red, 2)}) {
    EXPECT_NE(other.cacheKey(), first.cacheKey());
  }
  // The first image plus four requests that each differ from it in one part of the key.
  EXPECT_EQ(symbols.cachedImageCount(), 5u);
  // A colour change is a recolouring of the same coverage.
  const QImage blue = symbols.image("bolt.fill", QSize(16, 16), Qt::blue, 2);
  EXPECT_EQ(coverage(blue, Qt::blue).wrongColour, 0);
  // Only alpha is compared, because the colours differ by intent.
  EXPECT_EQ(first.convertToFormat(QImage::Format_Alpha8), blue.convertToFormat(QImage::Format_Alpha8));
}

TEST(SymbolSetTest, KeepsItsProportionsCentredInAWideSize) {
  ensureOffscreenGui();
  SymbolSet symbols;
  const QImage wide = symbols.image("checkmark", QSize(48, 24), Qt::black, 1);
  const QImage square = symbols.image("checkmark", QSize(24, 24), Qt::black, 1);
  ASSERT_EQ(wide.size(), QSize(48, 24));
  // The square drawing sits in the middle; the sides stay empty.
  EXPECT_EQ(wide.copy(12, 0, 24, 24).convertToFormat(QImage::Format_Alpha8), square.convertToFormat(QImage::Format_Alpha8));
  EXPECT_EQ(coverage(wide.copy(0, 0, 12, 24), Qt::black).opaque, 0);
  EXPECT_EQ(coverage(wide.copy(36, 0, 12, 24), Qt::black).partial, 0);
}

}  // namespace
}  // namespace voltaro
