#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"
#include "hub/Pairing.h"
#include "hub/Peripheral.h"
#include "hub/PrivateChannel.h"

// voltaro-phone as a central of the loopback peripheral: it discovers the
// link's service, then reads, writes or watches. Results are JSON lines on
// `out`. Returns 0; 1 when a value does not open or decode (runPhone says
// so); 3 when the hub cannot be reached, refuses or answers a write with a
// result other than 0 (a line on `err` says why, or the result is printed).

namespace voltaro::phone {

// --socket, else VOLTARO_HUB_SOCKET, else the runtime folder's hub socket.
std::optional<std::filesystem::path> socketPath(const std::optional<std::string>& option);

// {"result": code}, with "meaning" beside any code other than 0.
OrderedJson resultJson(AttResult result);

// A long read of reading, list or family, decoded and printed as `decode` does.
int centralRead(const std::filesystem::path& socket, const Pairing& pairing, MessageKind kind, std::ostream& out,
                std::ostream& err);
// One batch of writes of at most 180 bytes each; prints resultJson.
// `pairing` finds the service; the message may be sealed with another.
int centralWrite(const std::filesystem::path& socket, const Pairing& pairing, const Uuid& characteristic,
                 const std::vector<std::uint8_t>& sealed, std::ostream& out, std::ostream& err);
// Subscribes to the reading and prints `count` decoded notifications.
int centralWatch(const std::filesystem::path& socket, const Pairing& pairing, int count, double timeoutSeconds,
                 std::ostream& out, std::ostream& err);

}  // namespace voltaro::phone
