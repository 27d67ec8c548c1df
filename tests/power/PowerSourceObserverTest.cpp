/*
 * Checks that an observer subscribes to its change source on construction, passes each notice to
 * onChange, and stops when it is destroyed. A source that offers no notices leaves it idle without
 * an error.
 */
#include "power/PowerSourceObserver.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/FakePowerChangeSource.h"

namespace voltaro {
namespace {

TEST(PowerSourceObserverTest, CallsOnChangeForEveryNotice) {
  FakePowerChangeSource source;
  PowerSourceObserver observer(source);
  EXPECT_TRUE(observer.isObserving());
  EXPECT_EQ(source.subscribeCalls, 1);
  EXPECT_TRUE(source.fire());  // no handler yet: nothing happens

  int changes = 0;
  observer.onChange = [&] { ++changes; };
  source.fire();
  source.fire();
  EXPECT_EQ(changes, 2);
}

// The inner scope destroys the observer before the notice is fired, while the source and the
// counter live on.
TEST(PowerSourceObserverTest, IgnoresNoticesAfterItIsGone) {
  FakePowerChangeSource source;
  int changes = 0;
  {
    auto observer = std::make_unique<PowerSourceObserver>(source);
    observer->onChange = [&] { ++changes; };
  }
  source.fire();
  EXPECT_EQ(changes, 0);
}

TEST(PowerSourceObserverTest, WithoutNoticesNothingIsObservedAndNothingFails) {
  FakePowerChangeSource source;
  source.isAvailable = false;
  PowerSourceObserver observer(source);
  observer.onChange = [] { FAIL() << "no notice expected"; };
  // isObserving() is how a caller can tell that no notices will come.
  EXPECT_FALSE(observer.isObserving());
  EXPECT_FALSE(source.fire());
}

}  // namespace
}  // namespace voltaro
