#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace voltaro::phone {

// voltaro-phone's usage: every command's synopsis and the notes they share.
std::string phoneUsage();

// One command's own usage: its synopsis and the notes that apply to it; none
// for a name that is no command.
std::optional<std::string> commandUsage(std::string_view command);

}  // namespace voltaro::phone
