#pragma once

#include <span>
#include <string_view>

namespace voltaro {

inline constexpr std::string_view kLowPowerHelperArgument = "--low-power-helper";

enum class ProcessRole { application, lowPowerHelper };

// The helper role when any argument, the program path included, is exactly
// "--low-power-helper" (whole and case-sensitive); the application otherwise.
ProcessRole processRole(std::span<const char* const> arguments);

}  // namespace voltaro
