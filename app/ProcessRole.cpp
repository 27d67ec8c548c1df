#include "app/ProcessRole.h"

#include <algorithm>

namespace voltaro {

ProcessRole processRole(std::span<const char* const> arguments) {
  const bool helper = std::any_of(arguments.begin(), arguments.end(), [](const char* argument) {
    return argument != nullptr && std::string_view(argument) == kLowPowerHelperArgument;
  });
  return helper ? ProcessRole::lowPowerHelper : ProcessRole::application;
}

}  // namespace voltaro
