#pragma once

#include <string>
#include <string_view>

#include "model/DeviceKind.h"

namespace voltaro {

// What a row calls the device: this computer's own name (its pretty host
// name, else its host name) for `mac`, else the kind's display name; the
// display name too when the computer has no name.
std::string deviceName(DeviceKind kind, std::string_view computerName);

// Sentences name the computer the application runs on "this computer" ("3 h
// left on this computer"); this where it leads one, as a notification's title does.
inline constexpr std::string_view kThisComputerTitle = "This computer";

}  // namespace voltaro
