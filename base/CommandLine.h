#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace voltaro {

// The options every executable of ours answers the same way.
enum class StandardOption { help, version };

// --help or -h, or --version, wherever it stands among `arguments` (the
// program's own arguments, without its path); none otherwise.
std::optional<StandardOption> standardOption(std::span<const std::string> arguments);

// Whether --help or -h stands anywhere among `arguments`, even after a
// --version (which some subcommands take with a value).
bool asksForHelp(std::span<const std::string> arguments);

// "<program> <version>", the version being the project's (set in CMake).
std::string versionLine(std::string_view program);

// Answers a standard option on standard output and returns 0; none when
// there is none, so the program goes on.
std::optional<int> answerStandardOption(std::span<const std::string> arguments, std::string_view program,
                                        std::string_view usage);

// Prints "<program>: <problem>" and the usage on standard error; returns 2.
int usageError(std::string_view program, std::string_view problem, std::string_view usage);

inline constexpr int kUsageErrorStatus = 2;

}  // namespace voltaro
