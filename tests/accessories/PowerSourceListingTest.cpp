/*
 * Checks how a power source listing, which is a series of property lists one after another, is
 * split, filtered and turned into accessory levels. Small builders assemble the XML, so each case
 * shows just the keys that matter, and a recorded listing covers real output. The tests follow the
 * data: first the percentage of a single part, then the parser's choice of entries, then
 * fillFromPowerSources, which matches parsed entries to an accessory and writes their levels into
 * it.
 */
#include "accessories/PowerSourceListing.h"

#include <gtest/gtest.h>

#include "AccessoryFixtures.h"

namespace voltaro {
namespace {

using Kind = Accessory::Kind;

// Ends in the 9 characters of the closing plist tag and its newline;
// KeepsPresentAccessorySourcesInOrder cuts off exactly that many.
std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}
std::string text(const std::string& key, const std::string& value) {
  return "<key>" + key + "</key><string>" + value + "</string>\n";
}
std::string integer(const std::string& key, long long value) {
  return "<key>" + key + "</key><integer>" + std::to_string(value) + "</integer>\n";
}
std::string capacity(long long current, long long max) {
  return integer("Current Capacity", current) + integer("Max Capacity", max);
}
std::string accessorySource(const std::string& name, const std::string& rest) {
  return plist(text("Type", "Accessory Source") + text("Name", name) + rest);
}

// 1 of 200 is 0.5 percent and rounds up to 1, and 2 of 3 is 66.67 and becomes 67. Values beyond
// the ends are clamped, so 150 of 100 gives 100 and -5 gives 0. A missing number, or a maximum of
// zero or less, gives no percentage instead of a division by zero.
TEST(PowerSourceListingTest, PercentageRoundsHalfAwayFromZeroAndClamps) {
  struct Case {
    std::optional<std::int64_t> current, max, percentage;
  };
  const Case cases[] = {
      {1, 3, 33},   {2, 3, 67},  {1, 200, 1},  {0, 100, 0},  {150, 100, 100}, {-5, 100, 0},
      {5, 0, std::nullopt},      {5, -1, std::nullopt},      {std::nullopt, 100, std::nullopt},
      {80, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.current) + " of " + ::testing::PrintToString(c.max));
    EXPECT_EQ((PowerSourcePart{std::nullopt, c.current, c.max}.percentage()), c.percentage);
  }
}

TEST(PowerSourceListingTest, KeepsPresentAccessorySourcesInOrder) {
  // An entry without "Is Present" counts as present, and so does one whose value is the string
  // "no": just a real false removes it. The type must match exactly, so a trailing space excludes
  // an entry. The broken list costs only itself, because the text is split at each terminator and
  // "Last" starts afresh.
  const std::string listing =
      accessorySource("Mouse", capacity(1, 2)) +
      plist(text("Type", "InternalBattery") + text("Name", "InternalBattery-0") + capacity(9, 10)) +
      accessorySource("Gone", "<key>Is Present</key><false/>\n") +
      accessorySource("Here", "<key>Is Present</key><true/>\n") +
      accessorySource("Odd", "<key>Is Present</key><string>no</string>\n") +
      plist(text("Type", "Accessory Source ") + text("Name", "Spaced type")) +
      "<plist version=\"1.0\"><array><string>not a dict</string></array></plist>\n" +
      "<plist version=\"1.0\"><dict><key>Type</key><string>broken" +  // no terminator of its own
      "</plist>\n" + accessorySource("Last", "") + "\n";
  const auto sources = parsePowerSourceListing(listing);
  std::vector<std::string> names;
  // The placeholder makes an entry without a name visible in the comparison instead of dropping
  // it.
  for (const auto& source : sources) names.push_back(source.name.value_or("?"));
  EXPECT_EQ(names, (std::vector<std::string>{"Mouse", "Here", "Odd", "Last"}));
  EXPECT_EQ(sources.front().capacity, (PowerSourcePart{std::nullopt, 1, 2}));

  // What follows the last terminator is never a property list.
  const std::string unterminated = accessorySource("Whole", "") + plist(text("Type", "Accessory Source"));
  // Without its last 9 characters the second list has no terminator, so just "Whole" is counted.
  EXPECT_EQ(parsePowerSourceListing(unterminated.substr(0, unterminated.size() - 9)).size(), 1u);
  EXPECT_TRUE(parsePowerSourceListing("").empty());
  EXPECT_TRUE(parsePowerSourceListing("</plist></plist>").empty());
}

TEST(PowerSourceListingTest, SurvivesBytesThatAreNotUtf8) {
  const auto sources = parsePowerSourceListing(testing::accessoryFixture("accps-desk.xml"));
  ASSERT_EQ(sources.size(), 4u);  // earphones, case, speaker, remote
  // The parser keeps the surrounding spaces; they are disregarded later, when names are matched.
  EXPECT_EQ(sources[2].name, " Desk Speaker ");
  EXPECT_EQ(sources[2].capacity.percentage(), 70);
  // The invalid byte becomes a replacement character, so one bad name does not cost the entry or
  // its neighbours.
  EXPECT_EQ(sources[3].name, "Caf\uFFFD Remote");
}

// Names match regardless of case, surrounding whitespace and the style of apostrophe, so " SAM'S
// BUDS\n" finds "Sam’s Buds". The accessory's own name stays as it was.
TEST(PowerSourceListingTest, FillsLevelsByPartAndGroup) {
  struct Case {
    std::string label;
    std::string accessoryName;
    std::string listing;
    Accessory expected;  // name and kind are kept
  };
  const std::string buds = "Sam’s Buds";
  // Left and right give 80 and 75. The array element that is no dictionary must be skipped without
  // losing the two before it.
  const std::string parts = "<key>Combined Parts</key><array>"
                            "<dict><key>Part Identifier</key><string>Left</string>" + capacity(80, 100) + "</dict>"
                            "<dict><key>Part Identifier</key><string>Right</string>" + capacity(75, 100) + "</dict>"
                            "<string>not a part</string></array>\n";
  // Its name, "Case", matches no accessory below, so it can be reached just through the shared
  // group G1.
  const std::string caseEntry =
      plist(text("Type", "Accessory Source") + text("Name", "Case") + text("Part Identifier", "Case") +
            text("Group Identifier", "G1") + capacity(43, 100));
  // In the first case the entry also has a capacity of 1 of 100, yet the main level stays empty:
  // combined parts take precedence over the whole. Matching entries are applied in order and the
  // last one wins, so 1 of 2 followed by 1 of 4 ends at 25, and a following 1 of 0 erases the 50.
  // An absent entry is gone before this step and overwrites nothing.
  const Case cases[] = {
      {"combined parts with a case found by group", buds,
       accessorySource(" SAM'S BUDS\n", parts + text("Group Identifier", "G1") + capacity(1, 100)) + caseEntry,
       {buds, Kind::other, std::nullopt, 80, 75, 43}},
      {"the case entry may come first", buds,
       caseEntry + accessorySource("sam's buds", parts + text("Group Identifier", "G1")),
       {buds, Kind::other, std::nullopt, 80, 75, 43}},
      {"a group without a case entry", buds, accessorySource(buds, parts + text("Group Identifier", "G2")) + caseEntry,
       {buds, Kind::other, std::nullopt, 80, 75, std::nullopt}},
      {"a whole device", "Pad", accessorySource("pad", capacity(1, 3)), {"Pad", Kind::other, 33}},
      {"an unknown part identifier is the whole device", "Pad",
       accessorySource("Pad", text("Part Identifier", "Top") + capacity(2, 3)), {"Pad", Kind::other, 67}},
      {"later entries overwrite, even with nothing", "Pad",
       accessorySource("Pad", capacity(1, 2)) + accessorySource("Pad", capacity(1, 0)), {"Pad", Kind::other}},
      {"later entries overwrite", "Pad",
       accessorySource("Pad", capacity(1, 2)) + accessorySource("PAD", capacity(1, 4)), {"Pad", Kind::other, 25}},
      {"a name that differs", "Pad", accessorySource("Pad 2", capacity(1, 2)), {"Pad", Kind::other}},
      {"an entry without a name", "Pad",
       plist(text("Type", "Accessory Source") + capacity(1, 2)), {"Pad", Kind::other}},
      {"a case part stored in the case", "Pad",
       accessorySource("Pad", text("Part Identifier", "Case") + capacity(1, 2)),
       {"Pad", Kind::other, std::nullopt, std::nullopt, std::nullopt, 50}},
      {"an absent entry is ignored", "Pad",
       accessorySource("Pad", capacity(1, 2)) + accessorySource("Pad", "<key>Is Present</key><false/>" + capacity(0, 2)),
       {"Pad", Kind::other, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts without levels, so each level in the result must come from the listing.
    Accessory accessory{c.accessoryName, Kind::other};
    fillFromPowerSources(accessory, parsePowerSourceListing(c.listing));
    EXPECT_EQ(accessory, c.expected);
  }
}

}  // namespace
}  // namespace voltaro
