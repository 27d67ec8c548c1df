#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace voltaro {

class PowerValue;
// A power-source description or the battery registry's properties.
using PowerDictionary = std::map<std::string, PowerValue, std::less<>>;

// One value of a power dictionary: integer, double, Boolean, text or a nested
// dictionary. A plain value: copies are independent, == compares contents.
class PowerValue {
 public:
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  PowerValue(T value) : value_(static_cast<std::int64_t>(value)) {}
  template <std::floating_point T>
  PowerValue(T value) : value_(static_cast<double>(value)) {}
  PowerValue(bool value) : value_(value) {}
  PowerValue(std::string value) : value_(std::move(value)) {}
  PowerValue(const char* value) : value_(std::string(value)) {}
  PowerValue(PowerDictionary value);

  // Integers, and doubles with an integral value in range.
  std::optional<std::int64_t> integer() const;
  // Integers and doubles.
  std::optional<double> number() const;
  std::optional<bool> boolean() const;
  const std::string* text() const;
  const PowerDictionary* dictionary() const;

  bool operator==(const PowerValue& other) const;

 private:
  std::variant<std::int64_t, double, bool, std::string, std::shared_ptr<const PowerDictionary>> value_;
};

// The value under `key`, or null when absent.
const PowerValue* find(const PowerDictionary& dictionary, std::string_view key);

}  // namespace voltaro
