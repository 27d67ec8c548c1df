/*
 * Checks the text helpers on literal input: sorting names, changing and ignoring case, trimming,
 * dropping the last character, filtering numerals and validating UTF-8. Many inputs reach beyond
 * ASCII, so helpers that worked byte by byte would fail here.
 */
#include "base/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace voltaro::text {
namespace {

TEST(TextTest, StandardComparisonIgnoresCaseAndComparesNumbersByValue) {
  std::vector<std::string> names{"keyboard 10", "Mouse", "Keyboard 2", "apple pencil", "AirPods", "Keyboard 1"};
  std::stable_sort(names.begin(), names.end(), localizedStandardLess);
  // By value 2 comes before 10, whereas plain byte order would put "Keyboard 10" ahead of
  // "Keyboard 2".
  EXPECT_EQ(names, (std::vector<std::string>{"AirPods", "apple pencil", "Keyboard 1", "Keyboard 2", "keyboard 10",
                                             "Mouse"}));
  EXPECT_EQ(localizedStandardCompare("Mouse", "Mouse"), 0);
  // Different bytes never compare equal, in either direction.
  EXPECT_EQ(localizedStandardCompare("mouse", "Mouse"), -localizedStandardCompare("Mouse", "mouse"));
  // Needed beside the check above, which would also hold if both directions gave 0.
  EXPECT_NE(localizedStandardCompare("mouse", "Mouse"), 0);
}

TEST(TextTest, CaseHelpersWorkBeyondAscii) {
  EXPECT_EQ(lowercased("ÉMILE’S AirPods"), "émile’s airpods");
  EXPECT_TRUE(containsIgnoringCase("Sam’s AIRPODS MAX", "AirPods Max"));
  // Matches only if ß is folded to "ss"; mapping one character to one other isn't enough.
  EXPECT_TRUE(containsIgnoringCase("STRASSE", "straße"));
  EXPECT_FALSE(containsIgnoringCase("Beats", "AirPods"));
  // An empty search text is never found, unlike with std::string::find, which finds it at 0.
  EXPECT_FALSE(containsIgnoringCase("anything", ""));
}

TEST(TextTest, TrimsWhiteSpaceAndLineBreaksAtBothEndsOnly) {
  EXPECT_EQ(trimmed(" \t\n Magic Keyboard \r\n\u00A0"), "Magic Keyboard");
  // The em space and the line separator take three bytes each in UTF-8. The double space inside
  // the name stays.
  EXPECT_EQ(trimmed("\u2003Sam’s  Buds\u2028"), "Sam’s  Buds");
  EXPECT_EQ(trimmed("   "), "");
}

TEST(TextTest, DropsWholeUserPerceivedCharacters) {
  EXPECT_EQ(droppingLastCharacter("abc"), "ab");
  EXPECT_EQ(droppingLastCharacter("Buds 👍🏽"), "Buds ");        // emoji with skin tone: one character
  EXPECT_EQ(droppingLastCharacter("Fam 👨‍👩‍👧"), "Fam ");          // joined family: one character
  EXPECT_EQ(droppingLastCharacter("cafe\u0301"), "caf");        // e + combining accent
  EXPECT_EQ(droppingLastCharacter(""), "");
}

TEST(TextTest, KeepsUnicodeNumericCharactersOnly) {
  EXPECT_EQ(numericCharactersOnly("85 %"), "85");
  EXPECT_EQ(numericCharactersOnly("-5%"), "5");
  // Arabic-Indic digits are kept as they are, not turned into ASCII ones.
  EXPECT_EQ(numericCharactersOnly("٣٥٪"), "٣٥");
  EXPECT_EQ(numericCharactersOnly("½ full"), "½");
  EXPECT_EQ(numericCharactersOnly("none"), "");
}

TEST(TextTest, ValidatesUtf8) {
  EXPECT_TRUE(isValidUtf8(""));
  EXPECT_TRUE(isValidUtf8("Sam’s AirPods"));
  // The explicit length keeps the zero byte, at which a plain literal would end.
  EXPECT_TRUE(isValidUtf8(std::string("a\0b", 3)));
  EXPECT_FALSE(isValidUtf8("\xC3"));          // truncated sequence
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // encoded surrogate
  EXPECT_FALSE(isValidUtf8("\xFF"));
}

}  // namespace
}  // namespace voltaro::text
