/*
 * Sorts the command line into a process role and, for the application, a command, without acting
 * on either.
 */
#include "app/ProcessRole.h"

#include <algorithm>

namespace voltaro {

ProcessRole processRole(std::span<const char* const> arguments) {
  const bool helper = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
    return argument != nullptr && std::string_view(argument) == kLowPowerHelperArgument;
  });
  return helper ? ProcessRole::lowPowerHelper : ProcessRole::application;
}

ApplicationCommand applicationCommand(std::span<const char* const> arguments) {
  using Action = ApplicationCommand::Action;
  if (arguments.size() <= 1) return {};
  const auto rest = arguments.subspan(1);
  // A separate first pass, so help and version win wherever they stand: "bogus --help" gives help,
  // not a refusal.
  for (const char* argument : rest) {
    const std::string_view text = argument != nullptr ? argument : "";
    if (text == "--help" || text == "-h") return {Action::help, ""};
    if (text == "--version") return {Action::version, ""};
  }
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string_view text = rest[i] != nullptr ? rest[i] : "";
    // Qt's own choice of platform plug-in, which the application object takes.
    if (text == "-platform" || text == "--platform") {
      if (i + 1 == rest.size()) return {Action::refuse, "option " + std::string(text) + " needs a value"};
      // Skips the value unexamined, so "-platform xcb" runs; without this, "xcb" would be refused
      // as an unexpected argument.
      ++i;
      continue;
    }
    return {Action::refuse,
            std::string(text.starts_with("-") ? "unknown option " : "unexpected argument ") + std::string(text)};
  }
  return {};
}

}  // namespace voltaro
