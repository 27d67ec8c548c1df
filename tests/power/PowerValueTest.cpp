/*
 * Checks that a PowerValue keeps its kind, converts between kinds only where nothing is lost, and
 * holds nested dictionaries by value.
 */
#include "power/PowerValue.h"

#include <gtest/gtest.h>

namespace voltaro {
namespace {

TEST(PowerValueTest, NumbersIntegersAndOtherKindsStayApart) {
  EXPECT_EQ(PowerValue(42).integer(), 42);
  EXPECT_EQ(PowerValue(42.0).integer(), 42);
  EXPECT_EQ(PowerValue(42.5).integer(), std::nullopt);
  EXPECT_EQ(PowerValue(1e300).integer(), std::nullopt);
  EXPECT_EQ(PowerValue(42.5).number(), 42.5);
  EXPECT_EQ(PowerValue(true).number(), std::nullopt);
  EXPECT_EQ(PowerValue(true).integer(), std::nullopt);
  EXPECT_EQ(PowerValue("42").number(), std::nullopt);
  EXPECT_EQ(PowerValue(1).boolean(), std::nullopt);
  EXPECT_EQ(PowerValue("AC Power").dictionary(), nullptr);
  ASSERT_NE(PowerValue("AC Power").text(), nullptr);
  EXPECT_EQ(*PowerValue("AC Power").text(), "AC Power");
}

TEST(PowerValueTest, NestedDictionariesCompareByContentAndCopyIndependently) {
  PowerDictionary inner = {{"InstantAmperage", -300}};
  const PowerValue a(inner);
  // Changing inner after the copy must leave the first value at -300.
  inner.insert_or_assign("InstantAmperage", -200);
  const PowerValue b(inner);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, PowerValue(PowerDictionary{{"InstantAmperage", -300}}));
  // Equality includes the kind, although integer() would give 1 for both.
  EXPECT_NE(PowerValue(1), PowerValue(1.0));
  EXPECT_NE(PowerValue(PowerDictionary{}), PowerValue(0));
  ASSERT_NE(a.dictionary(), nullptr);
  EXPECT_EQ(*find(*a.dictionary(), "InstantAmperage"), PowerValue(-300));
  EXPECT_EQ(find(*a.dictionary(), "Missing"), nullptr);
}

}  // namespace
}  // namespace voltaro
