/*
 * Checks the byte form of an accessory list in both directions. A record is six header bytes
 * (kind, level, left, right, case, name length) followed by the UTF-8 name, and records lie end to
 * end with no count in front. The encoder tests feed in accessories and compare bytes or sizes
 * under a byte budget. The decoder tests mostly build their input by hand with record() and
 * concat(), so they can hold kinds, levels and fragments that a valid list would not.
 */
#include "model/AccessoryRecords.h"

#include <gtest/gtest.h>

namespace voltaro {
namespace {

using Kind = Accessory::Kind;
using ByteVector = std::vector<std::uint8_t>;

// The name length is narrowed to one byte, so a name passed here must stay under 256 bytes. A
// level of 0xFF stands for an absent one.
ByteVector record(std::uint8_t kind, std::uint8_t level, std::uint8_t left, std::uint8_t right, std::uint8_t box,
                  std::string_view name) {
  ByteVector bytes{kind, level, left, right, box, static_cast<std::uint8_t>(name.size())};
  bytes.insert(bytes.end(), name.begin(), name.end());
  return bytes;
}

ByteVector concat(std::initializer_list<ByteVector> parts) {
  ByteVector out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(AccessoryRecordsTest, EncodesTheWrittenLayout) {
  // The curly apostrophe takes three bytes (E2 80 99), so the ten characters of the first name
  // give a length byte of 0x0C, which is 12. The mouse's level of 0 must stay apart from an absent
  // level: 0x00 against 0xFF.
  const std::vector<Accessory> accessories{
      {"Sam’s Buds", Kind::headphones, std::nullopt, 80, 75, 100},
      {"Mouse", Kind::mouse, 0, std::nullopt, std::nullopt, std::nullopt},
  };
  const ByteVector expected = concat({
      {0x01, 0xFF, 0x50, 0x4B, 0x64, 0x0C, 'S', 'a', 'm', 0xE2, 0x80, 0x99, 's', ' ', 'B', 'u', 'd', 's'},
      {0x04, 0x00, 0xFF, 0xFF, 0xFF, 0x05, 'M', 'o', 'u', 's', 'e'},
  });
  EXPECT_EQ(encodeAccessoryList(accessories, 1000), expected);
  EXPECT_EQ(decodeAccessoryList(expected), accessories);
}

TEST(AccessoryRecordsTest, BudgetStopsAtTheFirstRecordThatDoesNotFit) {
  // The records take 6 + 14 = 20 and 6 + 1 = 7 bytes. A budget of 19 would hold the second but
  // yields nothing, 26 leaves six bytes, one too few, and 27 takes both.
  const std::vector<Accessory> accessories{{"Long name here", Kind::keyboard}, {"A", Kind::mouse}};
  EXPECT_TRUE(encodeAccessoryList(accessories, 19).empty()) << "no later, smaller record is tried";
  EXPECT_EQ(encodeAccessoryList(accessories, 20).size(), 20u);
  EXPECT_EQ(encodeAccessoryList(accessories, 26).size(), 20u);
  EXPECT_EQ(encodeAccessoryList(accessories, 27).size(), 27u);
  EXPECT_TRUE(encodeAccessoryList({}, 100).empty());
}

TEST(AccessoryRecordsTest, LongNamesAreCutAtCharacterBoundariesToFortyBytes) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // The flag is two code points of four bytes. Cutting between code points would keep half of it
  // and land on exactly 40 bytes, so the expected 36 shows that the cut respects whole visible
  // characters.
  const Case cases[] = {
      {std::string(50, 'x'), std::string(40, 'x')},
      // 39 ASCII bytes then a 4-byte emoji: the emoji goes whole.
      {std::string(39, 'a') + "🎧", std::string(39, 'a')},
      // 38 bytes then a 2-byte letter: exactly 40, kept.
      {std::string(38, 'a') + "é", std::string(38, 'a') + "é"},
      // A flag (8 bytes, one character) straddling the limit.
      {std::string(36, 'b') + "🇫🇷", std::string(36, 'b')},
  };
  for (const auto& c : cases) {
    const auto bytes = encodeAccessoryList({{c.name, Kind::other}}, 1000);
    // Stops before the length byte and the name are read from a buffer that is too short to hold
    // them.
    ASSERT_GE(bytes.size(), kAccessoryRecordHeaderSizeInBytes);
    EXPECT_EQ(bytes[5], c.expected.size());
    EXPECT_EQ(std::string(bytes.begin() + 6, bytes.end()), c.expected);
  }
}

TEST(AccessoryRecordsTest, DecodeRules) {
  struct Case {
    const char* rule;
    ByteVector bytes;
    std::optional<std::vector<Accessory>> expected;
  };
  // An expected nullopt means that the whole input is refused, while empty input is a valid empty
  // list. One bad record is enough: the five stray bytes also discard the complete record before
  // them. In the UTF-8 case, 0xC3 needs a continuation byte and "(" is not one.
  const Case cases[] = {
      {"empty input", {}, std::vector<Accessory>{}},
      {"kind 0 guesses from the name", record(0, 50, 0xFF, 0xFF, 0xFF, "JBL Flip"),
       std::vector<Accessory>{{"JBL Flip", Kind::speaker, 50}}},
      {"a known kind is kept", record(3, 50, 0xFF, 0xFF, 0xFF, "JBL Flip"),
       std::vector<Accessory>{{"JBL Flip", Kind::keyboard, 50}}},
      {"kind 8 or more guesses", record(200, 0xFF, 0xFF, 0xFF, 0xFF, "Pencil"),
       std::vector<Accessory>{{"Pencil", Kind::pencil}}},
      {"levels above 100 are absent", record(1, 101, 100, 0, 0xFE, "x"),
       std::vector<Accessory>{{"x", Kind::headphones, std::nullopt, 100, 0, std::nullopt}}},
      {"names are trimmed", record(4, 0xFF, 0xFF, 0xFF, 0xFF, " \tMouse\n"),
       std::vector<Accessory>{{"Mouse", Kind::mouse}}},
      {"a trailing fragment of 5 bytes", concat({record(4, 1, 2, 3, 4, "M"), ByteVector{1, 2, 3, 4, 5}}),
       std::nullopt},
      {"a name longer than what is left", ByteVector{4, 1, 2, 3, 4, 9, 'a', 'b'}, std::nullopt},
      {"invalid UTF-8 name", record(4, 1, 2, 3, 4, "\xC3("), std::nullopt},
      {"zero-length name", record(5, 0xFF, 0xFF, 0xFF, 0xFF, ""), std::vector<Accessory>{{"", Kind::trackpad}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(decodeAccessoryList(c.bytes), c.expected);
  }
}

}  // namespace
}  // namespace voltaro
