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
  for (const char* argument : arguments.subspan(1)) {
    const std::string_view text = argument != nullptr ? argument : "";
    if (text == "--help" || text == "-h") return {Action::help, ""};
    if (text == "--version") return {Action::version, ""};
  }
  const std::string_view first = arguments[1] != nullptr ? arguments[1] : "";
  return {Action::refuse,
          std::string(first.starts_with("-") ? "unknown option " : "unexpected argument ") + std::string(first)};
}

}  // namespace voltaro
