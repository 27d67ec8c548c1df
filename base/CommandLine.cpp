/*
 * Answers the shared command-line options and reports wrong usage, returning exit statuses for the
 * caller to pass on.
 */
#include "base/CommandLine.h"

#include <algorithm>
#include <cstdio>

namespace voltaro {

// The first match wins: "--version --help" gives version here, while asksForHelp says true for it.
std::optional<StandardOption> standardOption(std::span<const std::string> arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") return StandardOption::help;
    if (argument == "--version") return StandardOption::version;
  }
  return std::nullopt;
}

bool asksForHelp(std::span<const std::string> arguments) {
  return std::any_of(arguments.begin(), arguments.end(),
                     [](const std::string& argument) { return argument == "--help" || argument == "-h"; });
}

std::string versionLine(std::string_view program) { return std::string(program) + " " + VOLTARO_SHORT_VERSION; }

std::optional<int> answerStandardOption(std::span<const std::string> arguments, std::string_view program,
                                        std::string_view usage) {
  const auto option = standardOption(arguments);
  if (!option) return std::nullopt;
  // The usage text is printed as it stands and must bring its own final newline; the version line
  // gets one here.
  const std::string text = *option == StandardOption::help ? std::string(usage) : versionLine(program) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Output is buffered, so a failed write may show only at the flush; the status is then 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int usageError(std::string_view program, std::string_view problem, std::string_view usage) {
  // A string_view need not end in a null character, so each length is passed as the precision.
  std::fprintf(stderr, "%.*s: %.*s\n%.*s", static_cast<int>(program.size()), program.data(),
               static_cast<int>(problem.size()), problem.data(), static_cast<int>(usage.size()), usage.data());
  return kUsageErrorStatus;
}

}  // namespace voltaro
