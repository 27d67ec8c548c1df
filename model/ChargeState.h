#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace voltaro {

// Power condition of a battery; the raw value is its one-byte and JSON form.
enum class ChargeState : std::uint8_t { unknown = 0, onBattery = 1, charging = 2, full = 3, pluggedIn = 4 };

constexpr std::uint8_t rawValue(ChargeState state) { return static_cast<std::uint8_t>(state); }
// Accepts 0–4 only.
std::optional<ChargeState> chargeStateFromRaw(std::int64_t raw);

// "Unknown", "On battery", "Charging", "Fully charged", "Plugged in".
std::string_view text(ChargeState state);

}  // namespace voltaro
