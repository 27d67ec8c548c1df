/*
 * Reads the words of a command line into options and converts their texts into numbers, bytes and
 * battery model values. Arguments sorts the words once in its constructor, and later lookups only
 * read what it stored. The parsers signal malformed text by returning none and leave the wording
 * of an error to their caller. Arguments and linkText report through fail(), which keeps the first
 * problem, so a caller can make several lookups and test ok() once at the end.
 */
#include "tools/phone/PhoneArguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>

namespace voltaro::phone {
namespace {

// The position of a name in these three tables is the raw value of its enumerator, since the
// parsers below cast the index to the enum. A new case must therefore be added at the matching
// place, or every later name shifts to the wrong value.
constexpr std::array<std::string_view, 5> kChargeStateNames = {"unknown", "onBattery", "charging", "full", "pluggedIn"};
constexpr std::array<std::string_view, 8> kAccessoryKindNames = {"other", "headphones", "speaker",        "keyboard",
                                                                 "mouse", "trackpad",   "gameController", "pencil"};
constexpr std::array<std::string_view, 4> kDeviceKindNames = {"iPhone", "iPad", "watch", "mac"};

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Names are matched without regard to ASCII case ("onbattery", "IPHONE").
template <std::size_t N>
std::optional<std::size_t> indexOf(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (equalIgnoringCase(names[i], text)) return i;
  }
  return std::nullopt;
}

// Splits at the first `count` colons; the last part keeps any further ones.
std::vector<std::string_view> splitColons(std::string_view text, std::size_t count) {
  // With a count of 2, "80:full:30" gives "80", "full" and "30". Fewer colons give fewer parts,
  // which callers detect by the size. The parts are views into the caller's text and must not
  // outlive it.
  std::vector<std::string_view> parts;
  while (parts.size() < count) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) break;
    parts.push_back(text.substr(0, colon));
    text.remove_prefix(colon + 1);
  }
  parts.push_back(text);
  return parts;
}

std::optional<std::int64_t> parsePercent(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use, so the end test is what rejects "80%".
  // Empty text, a leading blank and a leading plus sign fail as well.
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 100) return std::nullopt;
  return value;
}

// "-" → absent; else a percent. The outer none means malformed.
std::optional<std::optional<std::int64_t>> parseOptionalPercent(std::string_view text) {
  if (text == "-") return std::optional<std::int64_t>{};
  const auto value = parsePercent(text);
  // Without this test a malformed text would be wrapped as a present outer value with nothing
  // inside, which means "-".
  if (!value) return std::nullopt;
  return value;
}

// The first line, without its line end and the blanks around it.
std::string firstLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  // The carriage return is among the blanks so that a file with Windows line ends gives the same
  // link. A blank line or empty input gives an empty string.
  const auto begin = line.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  return line.substr(begin, line.find_last_not_of(" \t\r") - begin + 1);
}

}  // namespace

Arguments::Arguments(const std::vector<std::string>& args, const std::set<std::string>& valueOptions) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only two dashes make an option, so "-" and "-5" count as positional words.
    if (!arg.starts_with("--")) {
      positional_.push_back(arg);
      continue;
    }
    if (!valueOptions.contains(arg)) {
      // Parsing goes on after a problem, but the word after an unknown option is then stored as
      // positional, not as its value.
      fail("unknown option " + arg);
      continue;
    }
    if (i + 1 == args.size()) {
      fail(arg + " needs a value");
      continue;
    }
    // The next word is consumed without a look at its form, so a value may itself begin with
    // dashes.
    values_[arg].push_back(args[++i]);
  }
}

std::optional<std::string> Arguments::take(const std::string& name) {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  // The list is never empty, since a name enters the map together with its first value. Nothing is
  // removed, so asking again gives the same answer.
  return it->second.back();
}

std::optional<std::string> Arguments::require(const std::string& name) {
  auto value = take(name);
  if (!value) fail(name + " is required");
  return value;
}

std::vector<std::string> Arguments::takeAll(const std::string& name) {
  const auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

void Arguments::fail(std::string message) {
  // Later problems are dropped, as they are often only consequences of the first.
  if (!problem_) problem_ = std::move(message);
}

std::optional<double> parseNumber(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan", which would spoil later time arithmetic, so only
  // finite values pass.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::vector<std::uint8_t>> parseHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    std::uint8_t byte = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
    // Both characters must be used: "1g" parses as 1 but stops early and is refused. Empty text is
    // valid and gives no bytes.
    if (error != std::errc() || end != text.data() + i + 2) return std::nullopt;
    bytes.push_back(byte);
  }
  return bytes;
}

std::string hexText(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

std::optional<DeviceKind> parseDeviceKind(std::string_view text) {
  if (const auto index = indexOf(kDeviceKindNames, text)) return static_cast<DeviceKind>(*index);
  // The case names are tried first; the raw texts are a second chance for anything they don't
  // match.
  return deviceKindFromRawText(text);
}

std::optional<ChargeState> parseChargeState(std::string_view text) {
  if (const auto index = indexOf(kChargeStateNames, text)) return static_cast<ChargeState>(*index);
  return std::nullopt;
}

std::optional<Accessory::Kind> parseAccessoryKind(std::string_view text) {
  if (const auto index = indexOf(kAccessoryKindNames, text)) return static_cast<Accessory::Kind>(*index);
  return std::nullopt;
}

std::string_view caseName(ChargeState state) { return kChargeStateNames[rawValue(state)]; }
std::string_view caseName(Accessory::Kind kind) { return kAccessoryKindNames[rawValue(kind)]; }

std::optional<BatteryReading> parseReadingArgument(std::string_view text, AbsoluteTime reference) {
  const auto parts = splitColons(text, 2);
  if (parts.size() != 3 || parts[2].find(':') != std::string_view::npos) return std::nullopt;
  const auto level = parsePercent(parts[0]);
  const auto state = parseChargeState(parts[1]);
  const auto age = parseNumber(parts[2]);
  if (!level || !state || !age) return std::nullopt;
  // The age is subtracted, so 30 with a reference of 1000 gives a reading taken at 970. A negative
  // age gives a time after the reference.
  return BatteryReading{*level, *state, reference - *age};
}

std::optional<Accessory> parseAccessoryArgument(std::string_view text) {
  // "headphones:-:80:75:50:Desk: left" splits into six parts, the last being "Desk: left". Since
  // the name comes last it needs no escaping.
  const auto parts = splitColons(text, 5);
  if (parts.size() != 6) return std::nullopt;
  const auto kind = parseAccessoryKind(parts[0]);
  const auto level = parseOptionalPercent(parts[1]);
  const auto left = parseOptionalPercent(parts[2]);
  const auto right = parseOptionalPercent(parts[3]);
  const auto chargingCase = parseOptionalPercent(parts[4]);
  if (!kind || !level || !left || !right || !chargingCase) return std::nullopt;
  // One asterisk removes only the outer optional, the one for malformed text. The inner one is
  // passed on, so "-" reaches the accessory as an absent level.
  return Accessory{std::string(parts[5]), *kind, *level, *left, *right, *chargingCase};
}

std::optional<std::string> linkText(Arguments& args, std::istream& in) {
  auto given = args.take("--link");
  const auto file = args.take(std::string(kLinkFileOption));
  if (given && file) {
    args.fail("give --link or --link-file, not both");
    return std::nullopt;
  }
  if (!given && !file) {
    args.fail("--link-file or --link is required");
    return std::nullopt;
  }
  std::string link;
  if (file) {
    std::ifstream stream(*file);
    if (!stream) {
      args.fail("--link-file " + *file + " can't be read: " + std::strerror(errno));
      return std::nullopt;
    }
    link = firstLine(stream);
  } else if (*given == "-") {
    link = firstLine(in);
  } else {
    // A link given directly is returned as typed, without the trimming that the file and standard
    // input get.
    return given;
  }
  if (link.empty()) {
    args.fail(file ? "--link-file " + *file + " holds no link" : "--link - found no link on standard input");
    return std::nullopt;
  }
  return link;
}

}  // namespace voltaro::phone
