/*
 * Converts raw numbers to charge states and states to their display text.
 */
#include "model/ChargeState.h"

namespace voltaro {

std::optional<ChargeState> chargeStateFromRaw(std::int64_t raw) {
  // Checked at full width before the cast, which would otherwise wrap 256 to 0, a valid state.
  if (raw < 0 || raw > 4) return std::nullopt;
  return static_cast<ChargeState>(raw);
}

std::string_view text(ChargeState state) {
  switch (state) {
    case ChargeState::unknown:
      return "Unknown";
    case ChargeState::onBattery:
      return "On battery";
    case ChargeState::charging:
      return "Charging";
    case ChargeState::full:
      return "Fully charged";
    case ChargeState::pluggedIn:
      return "Plugged in";
  }
  return "Unknown";
}

}  // namespace voltaro
