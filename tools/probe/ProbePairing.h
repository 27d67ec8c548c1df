#pragma once

#include <string>
#include <variant>

#include "hub/Pairing.h"

namespace voltaro::probe {

// The pairing stored for this user, or why there is none.
std::variant<Pairing, std::string> storedPairing();

}  // namespace voltaro::probe
