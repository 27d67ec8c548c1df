/*
 * Covers the JSON layer from text to typed values and back. Parsing yields an optional, single
 * fields come back as a value or an error kind, and a decoder gathers the outcome of several
 * fields into one ok(). The last test goes the other way and fixes the exact output text,
 * including key order and the form of numbers.
 */
#include "base/Json.h"

#include <gtest/gtest.h>

namespace voltaro {
namespace {

TEST(JsonTest, ParsingInvalidTextGivesNoneWithoutThrowing) {
  // Includes empty text, truncated input, a cut-off literal and bytes that aren't valid UTF-8.
  for (const char* text : {"", "{", "{\"a\":}", "[1,2", "nul", "\xFF\xFE"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseJson(text));
  }
  EXPECT_TRUE(parseJson("{\"a\": [1, null]}"));
}

TEST(JsonTest, FieldTellsMissingFromNullFromWrongType) {
  // "big" is 2^64 - 1, beyond a signed 64-bit integer, and must be refused, not wrapped to -1. "e"
  // is written as a floating number but has the whole value 100, so it is accepted; 7.5 would lose
  // its fraction and isn't.
  const Json object = *parseJson(R"({"n": null, "s": "x", "i": 7, "f": 7.5, "big": 18446744073709551615, "e": 1e2})");
  EXPECT_EQ(jsonField<std::int64_t>(object, "absent").error, JsonFieldError::missing);
  EXPECT_EQ(jsonField<std::int64_t>(object, "n").error, JsonFieldError::null);
  EXPECT_EQ(jsonField<std::int64_t>(object, "s").error, JsonFieldError::wrongType);
  EXPECT_EQ(jsonField<std::int64_t>(object, "f").error, JsonFieldError::wrongType);
  EXPECT_EQ(jsonField<std::int64_t>(object, "big").error, JsonFieldError::wrongType);
  EXPECT_EQ(jsonField<std::int64_t>(object, "e").value, 100);
  EXPECT_EQ(jsonField<std::int64_t>(object, "i").value, 7);
  EXPECT_EQ(jsonField<double>(object, "i").value, 7.0);
  EXPECT_EQ(jsonField<std::string>(object, "s").value, "x");
  // 7 isn't taken as true; numbers and booleans stay apart.
  EXPECT_EQ(jsonField<bool>(object, "i").error, JsonFieldError::wrongType);
  // A container that isn't an object counts as the wrong type, not as a missing field.
  EXPECT_EQ(jsonField<std::int64_t>(Json::array(), "i").error, JsonFieldError::wrongType);
}

TEST(JsonTest, DecoderFailsOnRequiredAbsenceAndOnOptionalOfWrongType) {
  const Json object = *parseJson(R"({"name": "x", "level": null, "left": "7"})");
  {
    // ok() speaks for the whole decoder, so each failure gets a decoder of its own.
    JsonDecoder decoder(object);
    EXPECT_EQ(decoder.required<std::string>("name"), "x");
    // Null and absent both read as none for an optional field, and neither counts as a failure.
    EXPECT_EQ(decoder.optional<std::int64_t>("level"), std::nullopt);
    EXPECT_EQ(decoder.optional<std::int64_t>("right"), std::nullopt);
    EXPECT_TRUE(decoder.ok());
    // The text "7" isn't converted to a number. An optional field may be absent, but not
    // malformed.
    decoder.optional<std::int64_t>("left");
    EXPECT_FALSE(decoder.ok());
  }
  {
    JsonDecoder decoder(object);
    decoder.required<std::int64_t>("level");
    EXPECT_FALSE(decoder.ok());
  }
  // A decoder over something that isn't an object has failed before any field is asked for.
  EXPECT_FALSE(JsonDecoder(Json("text")).ok());
}

TEST(JsonTest, WritesKeysInInsertionOrderAndIntegralNumbersAsIntegers) {
  OrderedJson object = OrderedJson::object();
  // A whole number is written without a decimal point, while 7.25 below keeps its fraction.
  object["updatedAt"] = jsonNumber(750000000);
  object["level"] = jsonNumber(7.25);
  // The space after \xFF matters: a hex digit there, such as the b of byte, would be read as part
  // of the escape.
  object["name"] = std::string("bad \xFF byte");
  // The invalid byte becomes U+FFFD, the three bytes EF BF BD, instead of making the dump fail.
  // The keys aren't in alphabetical order, so sorting them would show.
  EXPECT_EQ(dumpJson(object), "{\"updatedAt\":750000000,\"level\":7.25,\"name\":\"bad \xEF\xBF\xBD byte\"}");
}

}  // namespace
}  // namespace voltaro
