#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "model/Accessory.h"
#include "model/BatteryReading.h"
#include "model/DeviceKind.h"

namespace voltaro::phone {

// The options of one command: "--name value" pairs and positional words.
// The first problem found is kept as a usage message; values are never quoted
// in it, since some of them are secrets.
class Arguments {
 public:
  Arguments(const std::vector<std::string>& args, const std::set<std::string>& valueOptions);

  std::optional<std::string> take(const std::string& name);  // last occurrence
  std::optional<std::string> require(const std::string& name);
  std::vector<std::string> takeAll(const std::string& name);
  std::vector<std::string> positional() const { return positional_; }

  void fail(std::string message);
  bool ok() const { return !problem_; }
  const std::string& problem() const { return *problem_; }

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
  std::optional<std::string> problem_;
};

// The option that names a file holding the pairing link.
inline constexpr std::string_view kLinkFileOption = "--link-file";
// The link from --link LINK, --link - (standard input) or --link-file PATH.
// The link itself never appears in a problem.
std::optional<std::string> linkText(Arguments& args, std::istream& in);

std::optional<double> parseNumber(std::string_view text);
std::optional<std::vector<std::uint8_t>> parseHex(std::string_view text);
std::string hexText(const std::vector<std::uint8_t>& bytes);

// Case names ("iPhone", "onBattery", "gameController"); device kinds also
// accept their raw texts ("iphone").
std::optional<DeviceKind> parseDeviceKind(std::string_view text);
std::optional<ChargeState> parseChargeState(std::string_view text);
std::optional<Accessory::Kind> parseAccessoryKind(std::string_view text);
std::string_view caseName(ChargeState state);
std::string_view caseName(Accessory::Kind kind);

// LEVEL:STATE:AGE, the age in seconds before `reference`.
std::optional<BatteryReading> parseReadingArgument(std::string_view text, AbsoluteTime reference);
// KIND:LEVEL:LEFT:RIGHT:CASE:NAME, "-" for an absent level; the name may hold ":".
std::optional<Accessory> parseAccessoryArgument(std::string_view text);

}  // namespace voltaro::phone
