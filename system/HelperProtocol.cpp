/*
 * Turns helper messages into bytes and back. Encoding writes whatever value it is given, while
 * decoding takes only exact lengths, known kinds and in-range values. Bytes that fail a check
 * yield none, so a decoded false stays distinct from a malformed message.
 */
#include "system/HelperProtocol.h"

#include "system/ChargeLimitBackend.h"

namespace voltaro {
namespace {

constexpr std::uint8_t kFalseByte = 0x00;
constexpr std::uint8_t kTrueByte = 0x01;
constexpr std::uint8_t kLowestChargeLimit = 1;

std::optional<bool> decodeBool(std::uint8_t byte) {
  if (byte == kFalseByte) return false;
  if (byte == kTrueByte) return true;
  return std::nullopt;
}

// std::visit needs an overload for every alternative, so a new request type does not compile until
// it is encoded here.
struct Encoder {
  std::vector<std::uint8_t> operator()(const SetLowPowerModeRequest& request) const {
    return {kSetLowPowerModeKind, request.on ? kTrueByte : kFalseByte};
  }
  std::vector<std::uint8_t> operator()(const SetChargeLimitRequest& request) const {
    return {kSetChargeLimitKind, request.limit};
  }
};

}  // namespace

std::vector<std::uint8_t> encodeHelperRequest(const HelperRequest& request) { return std::visit(Encoder{}, request); }

std::optional<HelperRequest> decodeHelperRequest(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kHelperRequestSizeInBytes) return std::nullopt;
  std::uint8_t value = bytes[1];
  switch (bytes[0]) {
    case kSetLowPowerModeKind:
      if (auto on = decodeBool(value)) return SetLowPowerModeRequest{*on};
      return std::nullopt;
    case kSetChargeLimitKind:
      // For example, the bytes 02 50 (hex) decode to a limit of 80, while 02 00 and 02 65 (101)
      // give none.
      if (value < kLowestChargeLimit || value > kNoChargeLimit) return std::nullopt;
      return SetChargeLimitRequest{value};
    default:
      return std::nullopt;
  }
}

std::vector<std::uint8_t> encodeHelperReply(bool value) { return {value ? kTrueByte : kFalseByte}; }

std::optional<bool> decodeHelperReply(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kHelperReplySizeInBytes) return std::nullopt;
  return decodeBool(bytes[0]);
}

}  // namespace voltaro
