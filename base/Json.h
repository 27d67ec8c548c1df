#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/JsonFwd.h"

// JSON on nlohmann-json without exceptions: parsing yields none for invalid
// text, and decoders tell a missing key from null and from a wrong type.

namespace voltaro {

std::optional<Json> parseJson(std::string_view text);

// Compact text; invalid UTF-8 in strings is replaced, never thrown.
std::string dumpJson(const OrderedJson& value);
std::string dumpJson(const Json& value);

// A number as the platform encoder writes it: integral values as integers.
OrderedJson jsonNumber(double value);

enum class JsonFieldError { missing, null, wrongType };

// Converts one JSON value; none when its type does not match. Integers accept
// integral numbers in range only.
template <typename T>
std::optional<T> jsonAs(const Json& value) {
  if constexpr (std::is_same_v<T, bool>) {
    if (value.is_boolean()) return value.get<bool>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (value.is_number_integer()) {
      if (value.is_number_unsigned() &&
          value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
      }
      return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
      const double d = value.get<double>();
      if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) {
        return static_cast<std::int64_t>(d);
      }
    }
  } else if constexpr (std::is_same_v<T, double>) {
    if (value.is_number()) return value.get<double>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (value.is_string()) return value.get_ref<const std::string&>();
  } else if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else {
    static_assert(sizeof(T) == 0, "unsupported JSON value type");
  }
  return std::nullopt;
}

template <typename T>
struct JsonField {
  std::optional<T> value;
  std::optional<JsonFieldError> error;
};

template <typename T>
JsonField<T> jsonField(const Json& object, std::string_view key) {
  if (!object.is_object()) return {std::nullopt, JsonFieldError::wrongType};
  const auto it = object.find(key);
  if (it == object.end()) return {std::nullopt, JsonFieldError::missing};
  if (it->is_null()) return {std::nullopt, JsonFieldError::null};
  auto value = jsonAs<T>(*it);
  if (!value) return {std::nullopt, JsonFieldError::wrongType};
  return {std::move(value), std::nullopt};
}

// Reads the fields of one object; any failure of a required field, or a
// present optional field of the wrong type, makes ok() false.
class JsonDecoder {
 public:
  explicit JsonDecoder(const Json& object) : object_(object), ok_(object.is_object()) {}

  template <typename T>
  T required(std::string_view key) {
    auto field = jsonField<T>(object_, key);
    if (!field.value) {
      ok_ = false;
      return T{};
    }
    return std::move(*field.value);
  }

  // Missing or null → none.
  template <typename T>
  std::optional<T> optional(std::string_view key) {
    auto field = jsonField<T>(object_, key);
    if (field.error == JsonFieldError::wrongType) ok_ = false;
    return std::move(field.value);
  }

  void fail() { ok_ = false; }
  bool ok() const { return ok_; }

 private:
  const Json& object_;
  bool ok_;
};

}  // namespace voltaro
