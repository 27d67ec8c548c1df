#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "hub/Peripheral.h"

// The loopback link's frames (docs/loopback-link.md): a 2-byte big-endian
// body length, then the body: a type byte and its fields. Pure, any thread.

namespace voltaro::loopback {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kFrameHeaderSizeInBytes = 2;
inline constexpr std::size_t kMaxFrameBodyInBytes = 4096;
inline constexpr std::size_t kMaxWritesPerBatch = 64;

enum class FrameType : std::uint8_t {
  discover = 0x01,
  subscribe = 0x02,
  unsubscribe = 0x03,
  read = 0x04,
  write = 0x05,
  discovered = 0x81,
  subscribed = 0x82,
  unsubscribed = 0x83,
  readResult = 0x84,
  writeResult = 0x85,
  notification = 0x90,
};

// Central → hub.
struct Discover {
  Uuid service{};
  bool operator==(const Discover&) const = default;
};
struct Subscribe {
  Uuid characteristic{};
  bool operator==(const Subscribe&) const = default;
};
struct Unsubscribe {
  Uuid characteristic{};
  bool operator==(const Unsubscribe&) const = default;
};
struct Read {
  Uuid characteristic{};
  std::uint16_t offset = 0;
  std::uint16_t maximum = 0;  // the most bytes the answer may carry
  bool operator==(const Read&) const = default;
};
struct WritePiece {
  Uuid characteristic{};
  std::uint16_t offset = 0;
  Bytes value;
  bool operator==(const WritePiece&) const = default;
};
struct Write {
  std::vector<WritePiece> pieces;
  bool operator==(const Write&) const = default;
};
using CentralFrame = std::variant<Discover, Subscribe, Unsubscribe, Read, Write>;

// Hub → central: a result (with bytes for a read), or a notification.
struct Answer {
  FrameType type = FrameType::discovered;
  AttResult result = AttResult::success;
  Bytes value;  // readResult only
  bool operator==(const Answer&) const = default;
};
struct Notification {
  Uuid characteristic{};
  Bytes value;
  bool operator==(const Notification&) const = default;
};
using HubFrame = std::variant<Answer, Notification>;

// Whole frames, header included; none when the body would be too long.
std::optional<Bytes> encodeFrame(const CentralFrame& frame);
std::optional<Bytes> encodeFrame(const HubFrame& frame);
// One body each; none for an unknown type, a wrong length or a broken batch.
std::optional<CentralFrame> decodeCentralFrame(std::span<const std::uint8_t> body);
std::optional<HubFrame> decodeHubFrame(std::span<const std::uint8_t> body);

// Cuts a byte stream into frame bodies. Once a header announces an empty or
// oversized body the stream is broken for good.
class FrameReader {
 public:
  void append(std::span<const std::uint8_t> bytes);
  std::optional<Bytes> next();
  bool isBroken() const { return broken_; }
  // Bytes of a frame that has not arrived whole (after next() gave none).
  bool hasPartialFrame() const { return !buffer_.empty(); }

 private:
  std::deque<std::uint8_t> buffer_;
  bool broken_ = false;
};

}  // namespace voltaro::loopback
