/*
 * Covers how an accessory is described on screen and stored as JSON. The display tests check which
 * of the four levels stands for the whole device, how the parts are spelled out, and how a kind
 * and symbol are derived from the name. The JSON tests send values through toJson, dumpJson,
 * parseJson and back, then try documents that have to be refused. Name matching ignores case
 * throughout, and matchKey shows the folding of apostrophes as well.
 */
#include "model/Accessory.h"

#include <gtest/gtest.h>

#include "base/Json.h"

namespace voltaro {
namespace {

using Kind = Accessory::Kind;

// The overall level comes last here so that it can default to absent, although the struct takes it
// before left and right.
Accessory earbuds(std::optional<std::int64_t> left, std::optional<std::int64_t> right,
                  std::optional<std::int64_t> chargingCase, std::optional<std::int64_t> level = std::nullopt) {
  return Accessory{"Buds", Kind::headphones, level, left, right, chargingCase};
}

TEST(AccessoryTest, ShownLevelAndDetailText) {
  // An overall level wins when there is one, as 80 does over buds at 10 and 5. Without it the buds
  // come before the case: right at 70 is shown although the case has 90, and the case's 55 counts
  // once both buds are absent.
  EXPECT_EQ(shownLevel(earbuds(40, 70, 90)), 40);
  EXPECT_EQ(shownLevel(earbuds(std::nullopt, 70, 90)), 70);
  EXPECT_EQ(shownLevel(earbuds(std::nullopt, std::nullopt, 55)), 55);
  EXPECT_EQ(shownLevel(earbuds(10, 5, 90, 80)), 80);
  EXPECT_EQ(shownLevel(earbuds(std::nullopt, std::nullopt, std::nullopt)), std::nullopt);

  // Absent parts are skipped together with their separator. The overall level is no part of this
  // text, so a device that has nothing else gets no text at all.
  EXPECT_EQ(detailText(earbuds(40, std::nullopt, 90)), "Left 40% \u00B7 Case 90%");
  EXPECT_EQ(detailText(earbuds(80, 75, 60)), "Left 80% \u00B7 Right 75% \u00B7 Case 60%");
  EXPECT_EQ(detailText(earbuds(std::nullopt, std::nullopt, std::nullopt, 80)), std::nullopt);
}

TEST(AccessoryTest, GuessKindTakesTheFirstMatchingList) {
  struct Case {
    const char* name;
    Kind expected;
  };
  // "Game Controller Stylus" fits two lists and must become a pencil, so the pencil words have to
  // be tried before the controller words. A name without a match, the empty one included, ends as
  // other.
  const Case cases[] = {
      {"Sam’s AirPods Pro", Kind::headphones}, {"HomePod mini", Kind::speaker},
      {"Logitech MX Master 3S", Kind::mouse},  {"Apple Pencil", Kind::pencil},
      {"Game Controller Stylus", Kind::pencil}, {"Magic Keyboard with Touch ID", Kind::keyboard},
      {"Magic Trackpad", Kind::trackpad},      {"DualSense Wireless Controller", Kind::gameController},
      {"JBL Flip 6", Kind::speaker},           {"Galaxy BUDS2", Kind::headphones},
      {"Thermometer", Kind::other},            {"", Kind::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(guessKind(c.name), c.expected);
  }
}

TEST(AccessoryTest, SymbolNames) {
  // The name matters for headphones, not for a speaker called "AirPods". A name with "airpods max"
  // also contains "airpods", so the longer match has to be tested first.
  EXPECT_EQ(symbolName(Kind::headphones, "Sam’s airpods max"), "airpodsmax");
  EXPECT_EQ(symbolName(Kind::headphones, "AIRPODS Pro"), "airpods");
  EXPECT_EQ(symbolName(Kind::headphones, "WH-1000XM5"), "headphones");
  EXPECT_EQ(symbolName(Kind::speaker, "AirPods"), "hifispeaker");
  EXPECT_EQ(symbolName(Kind::other, "x"), "dot.radiowaves.left.and.right");
  EXPECT_EQ(symbolName(Kind::trackpad, "x"), "rectangle.and.hand.point.up.left");
}

TEST(AccessoryTest, MatchKeyStraightensApostrophesAndLowercases) {
  // Both spellings of the apostrophe give one key. The closing quote U+2019 is replaced, the
  // opening quote U+2018 stays, and lowercasing reaches letters beyond ASCII, such as É.
  EXPECT_EQ(matchKey("Sam’s AirPods"), "sam's airpods");
  EXPECT_EQ(matchKey("Sam's AirPods"), "sam's airpods");
  EXPECT_EQ(matchKey("ÉLODIE’S ‘Buds’"), "élodie's ‘buds'");
}

TEST(AccessoryTest, JsonOmitsAbsentLevelsAndRejectsBadKinds) {
  const Accessory accessory{"Sam’s AirPods", Kind::headphones, std::nullopt, 80, 75, std::nullopt};
  const AccessoryList list{{accessory}, 12.5};
  // The absent overall and case levels leave out their keys instead of writing null.
  EXPECT_EQ(dumpJson(toJson(list)),
            R"({"accessories":[{"name":"Sam’s AirPods","kind":1,"left":80,"right":75}],"updatedAt":12.5})");
  EXPECT_EQ(accessoryListFromJson(*parseJson(dumpJson(toJson(list)))), list);

  // When reading, null counts as absent and unknown keys are ignored.
  EXPECT_EQ(accessoryFromJson(*parseJson(R"({"name":"x","kind":4,"level":null,"extra":true})")),
            (Accessory{"x", Kind::mouse}));
  // Kinds run from 0 to 7, so 8 and -1 fall just outside. A level of the wrong type fails the
  // accessory and is not treated as absent.
  for (const char* bad : {R"({"name":"x","kind":8})", R"({"name":"x"})", R"({"kind":1})",
                          R"({"name":"x","kind":1,"level":"80"})", R"({"name":"x","kind":-1})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(accessoryFromJson(*parseJson(bad)));
  }
  // One bad accessory fails the whole list, and a list without its date is refused too.
  EXPECT_FALSE(accessoryListFromJson(*parseJson(R"({"accessories":[{"name":"x","kind":9}],"updatedAt":1})")));
  EXPECT_FALSE(accessoryListFromJson(*parseJson(R"({"accessories":[]})")));
  EXPECT_FALSE(accessoryListFromJson(*parseJson(R"({"accessories":{},"updatedAt":1})")));
}

}  // namespace
}  // namespace voltaro
