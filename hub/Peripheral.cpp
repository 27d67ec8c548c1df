/*
 * Names ATT results in words and parses UUID text into its 16 bytes. The parser accepts what
 * uuidText writes, in either letter case, and does not check version or variant bits.
 */
#include "hub/Peripheral.h"

namespace voltaro {
namespace {

std::optional<std::uint8_t> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::string_view meaning(AttResult result) {
  switch (result) {
    case AttResult::success:
      return "success";
    case AttResult::writeNotPermitted:
      return "write not permitted";
    case AttResult::requestNotSupported:
      return "request not supported";
    case AttResult::invalidOffset:
      return "invalid offset";
    case AttResult::attributeNotFound:
      return "attribute not found";
  }
  // Reached by values outside the enumerators, which a cast from a raw code can produce.
  return "unknown result";
}

std::optional<Uuid> uuidFromText(std::string_view text) {
  constexpr std::size_t kTextLength = 36;
  // The fixed length keeps text[i + 1] in range below: the last pair sits at 34 and 35.
  if (text.size() != kTextLength) return std::nullopt;
  Uuid uuid{};
  std::size_t byte = 0;
  for (std::size_t i = 0; i < kTextLength;) {
    // Character positions of the hyphens. Each group has an even number of digits, so a pair never
    // straddles one.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const auto high = hexDigit(text[i]);
    const auto low = hexDigit(text[i + 1]);
    if (!high || !low) return std::nullopt;
    // "A" and "b" give 10 and 11, combined to AB. The 32 digits fill exactly 16 bytes.
    uuid[byte++] = static_cast<std::uint8_t>(*high << 4 | *low);
    i += 2;
  }
  return uuid;
}

}  // namespace voltaro
