/*
 * Picks the name to show for this computer. name() reads the machine-info file and hands its text
 * to prettyHostName(), which scans it line by line and passes the matching value through
 * unquote(). If the file can't be read or gives no name, name() asks the kernel instead.
 */
#include "linux/coordinator/HostComputerName.h"

#include <unistd.h>

#include <array>

#include "base/Files.h"

namespace voltaro {

namespace {

constexpr std::string_view kPrettyHostNameKey = "PRETTY_HOSTNAME=";

// Undoes shell quoting of one value: single quotes literally, double quotes
// and bare text with backslash escapes.
std::string unquote(std::string_view value) {
  std::string out;
  char quote = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quote == '\'') {
      if (c == '\'') {
        quote = 0;
      } else {
        out += c;
      }
    } else if (c == '\\' && i + 1 < value.size()) {
      // A backslash that ends the value has nothing to escape, so it falls through and is kept as
      // it is.
      out += value[++i];
    } else if (c == '"' || (c == '\'' && quote == 0)) {
      quote = quote == c ? 0 : c;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> prettyHostName(std::string_view machineInfo) {
  std::optional<std::string> found;
  while (!machineInfo.empty()) {
    const std::size_t end = machineInfo.find('\n');
    std::string_view line = machineInfo.substr(0, end);
    machineInfo = end == std::string_view::npos ? std::string_view() : machineInfo.substr(end + 1);
    // A later assignment replaces an earlier one, even with an empty value.
    if (line.starts_with(kPrettyHostNameKey)) found = unquote(line.substr(kPrettyHostNameKey.size()));
  }
  if (found && found->empty()) return std::nullopt;
  return found;
}

std::optional<std::string> HostComputerName::name() const {
  if (const auto text = readFile(machineInfo_)) {
    if (auto pretty = prettyHostName(*text)) return pretty;
  }
  std::array<char, 256> buffer{};
  // The last byte of the zeroed buffer is held back, so a cut-off name still ends in a null.
  if (::gethostname(buffer.data(), buffer.size() - 1) == 0 && buffer[0] != '\0') return std::string(buffer.data());
  return std::nullopt;
}

}  // namespace voltaro
