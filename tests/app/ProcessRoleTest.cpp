/*
 * Checks two separate decisions made from the command line: which role the process takes, and what
 * the application does with its arguments. Each test is a table of argument lists with the
 * expected result, passed straight to the function, so no process is started. An argument refused
 * by the second decision, such as --low-power-helper=1, is one that the first doesn't take for the
 * helper's. The tables also fix the wording of refusals, so changing a message means changing
 * them.
 */
#include "app/ProcessRole.h"

#include <gtest/gtest.h>

#include <vector>

namespace voltaro {
namespace {

// The argument may stand anywhere, even in the program's place, but must match byte for byte: a
// prefix, a value, other case or a trailing space leaves the application role.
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
    // back() on an empty vector is undefined, and one case has no arguments at all.
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.back());
    EXPECT_EQ(processRole(c.arguments), c.expected);
  }
}

// Help and version win over an unknown option before them. Otherwise the first problem is the one
// reported: "wayland -platform" is refused for wayland, not for the missing value.
TEST(ProcessRole, TheApplicationRunsOnlyWithoutArgumentsButQtsPlatform) {
  using Action = ApplicationCommand::Action;
  struct Case {
    std::vector<const char*> arguments;
    ApplicationCommand expected;
  };
  // A platform option takes the next argument as its value, so in "-platform xcb extra" xcb is
  // consumed and extra is refused.
  const Case cases[] = {
      {{"VoltaroMac"}, {Action::run, ""}},
      {{}, {Action::run, ""}},
      {{"VoltaroMac", "--help"}, {Action::help, ""}},
      {{"VoltaroMac", "-h"}, {Action::help, ""}},
      {{"VoltaroMac", "--bogus", "--version"}, {Action::version, ""}},
      {{"VoltaroMac", "--bogus"}, {Action::refuse, "unknown option --bogus"}},
      {{"VoltaroMac", "status"}, {Action::refuse, "unexpected argument status"}},
      {{"VoltaroMac", "--low-power-helper=1"}, {Action::refuse, "unknown option --low-power-helper=1"}},
      {{"VoltaroMac", "-platform", "wayland"}, {Action::run, ""}},
      {{"VoltaroMac", "--platform", "xcb"}, {Action::run, ""}},
      {{"VoltaroMac", "-platform"}, {Action::refuse, "option -platform needs a value"}},
      {{"VoltaroMac", "-platform", "xcb", "extra"}, {Action::refuse, "unexpected argument extra"}},
      {{"VoltaroMac", "wayland", "-platform"}, {Action::refuse, "unexpected argument wayland"}},
  };
  for (const Case& c : cases) {
    // Index 0 is the program's name, so the first real argument labels the case.
    SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : "(none)");
    EXPECT_EQ(applicationCommand(c.arguments), c.expected);
  }
}

}  // namespace
}  // namespace voltaro
