/*
 * Parses and writes JSON text without throwing on bad input, and chooses between integer and
 * floating form for numbers.
 */
#include "base/Json.h"

namespace voltaro {

std::optional<Json> parseJson(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string dumpJson(const OrderedJson& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string dumpJson(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

OrderedJson jsonNumber(double value) {
  // Up to this size the cast is exact: 3.0 becomes 3, while 3.5, NaN and infinities stay doubles.
  constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) <= kExactIntegerLimit) {
    return static_cast<std::int64_t>(value);
  }
  return value;
}

}  // namespace voltaro
