/*
 * Gives typed access to one dictionary value: each accessor yields the content when the stored
 * type suits it and none or null otherwise. Booleans never pass as numbers. Pointers returned here
 * refer into the stored value and must not outlive it.
 */
#include "power/PowerValue.h"

#include <cmath>

namespace voltaro {

// The dictionary is held through a pointer because it contains PowerValues itself. Copies share
// it, which is harmless as it is const.
PowerValue::PowerValue(PowerDictionary value)
    : value_(std::make_shared<const PowerDictionary>(std::move(value))) {}

std::optional<std::int64_t> PowerValue::integer() const {
  if (const auto* i = std::get_if<std::int64_t>(&value_)) return *i;
  if (const auto* d = std::get_if<double>(&value_)) {
    // 3.0 gives 3, while 3.5, infinities and values outside the 64-bit range give none; the upper
    // bound, 2^63, is itself out of range.
    if (std::isfinite(*d) && *d == std::trunc(*d) && *d >= -9.2233720368547758e18 && *d < 9.2233720368547758e18) {
      return static_cast<std::int64_t>(*d);
    }
  }
  return std::nullopt;
}

std::optional<double> PowerValue::number() const {
  if (const auto* i = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value_)) return *d;
  return std::nullopt;
}

std::optional<bool> PowerValue::boolean() const {
  if (const auto* b = std::get_if<bool>(&value_)) return *b;
  return std::nullopt;
}

const std::string* PowerValue::text() const { return std::get_if<std::string>(&value_); }

const PowerDictionary* PowerValue::dictionary() const {
  const auto* d = std::get_if<std::shared_ptr<const PowerDictionary>>(&value_);
  return d ? d->get() : nullptr;
}

bool PowerValue::operator==(const PowerValue& other) const {
  const auto* mine = dictionary();
  const auto* theirs = other.dictionary();
  // The variant would compare dictionary pointers by address, so contents are compared here
  // instead. Other values must match in type too: integer 1 doesn't equal double 1.0.
  if (mine || theirs) return mine && theirs && *mine == *theirs;
  return value_ == other.value_;
}

// The map's transparent comparison looks up the view without building a string.
const PowerValue* find(const PowerDictionary& dictionary, std::string_view key) {
  const auto it = dictionary.find(key);
  return it == dictionary.end() ? nullptr : &it->second;
}

}  // namespace voltaro
