#include "app/ProcessRole.h"

#include <gtest/gtest.h>

#include <vector>

namespace voltaro {
namespace {

TEST(ProcessRole, OnlyTheWholeExactArgumentSelectsTheHelper) {
  struct Case {
    std::vector<const char*> arguments;
    ProcessRole expected;
  };
  const Case cases[] = {
      {{"/usr/bin/VoltaroMac"}, ProcessRole::application},
      {{"/usr/bin/VoltaroMac", "--low-power-helper"}, ProcessRole::lowPowerHelper},
      {{"/usr/bin/VoltaroMac", "-v", "--low-power-helper", "x"}, ProcessRole::lowPowerHelper},
      {{"--low-power-helper"}, ProcessRole::lowPowerHelper},  // the program path counts too
      {{"/usr/bin/VoltaroMac", "--low-power-helper=1"}, ProcessRole::application},
      {{"/usr/bin/VoltaroMac", "--LOW-POWER-HELPER"}, ProcessRole::application},
      {{"/usr/bin/VoltaroMac", "x--low-power-helper"}, ProcessRole::application},
      {{"/usr/bin/VoltaroMac", "--low-power-helper "}, ProcessRole::application},
      {{}, ProcessRole::application},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.back());
    EXPECT_EQ(processRole(c.arguments), c.expected);
  }
}

}  // namespace
}  // namespace voltaro
