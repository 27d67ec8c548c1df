/*
 * Turns link frames into bytes and back. The encoders build a body from a type byte and its fields
 * and pass it to framed, which puts the length in front; FrameReader undoes that framing on a
 * stream that may be cut anywhere, and the decoders parse one body at a time through a Cursor. A
 * body with missing or left-over bytes is refused whole, so callers don't see half a frame. Only
 * FrameReader keeps state between calls.
 */
#include "linux/loopback/LoopbackFrames.h"

#include <algorithm>

namespace voltaro::loopback {
namespace {

constexpr std::size_t kUuidSizeInBytes = 16;

// High byte first: 300 becomes 0x01 0x2C. Higher bits are dropped silently, so callers bound sizes
// before they get here.
void putU16(Bytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}
void putUuid(Bytes& out, const Uuid& uuid) { out.insert(out.end(), uuid.begin(), uuid.end()); }

// Reads fields front to back; any read past the end fails the whole body.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::uint8_t> u8() {
    // at_ never passes the end, so this unsigned subtraction can't wrap. Comparing what is left,
    // instead of adding to at_, keeps that true for large counts in take as well.
    if (bytes_.size() - at_ < 1) return std::nullopt;
    return bytes_[at_++];
  }
  std::optional<std::uint16_t> u16() {
    if (bytes_.size() - at_ < 2) return std::nullopt;
    const auto value = static_cast<std::uint16_t>(bytes_[at_] << 8 | bytes_[at_ + 1]);
    at_ += 2;
    return value;
  }
  std::optional<Uuid> uuid() {
    if (bytes_.size() - at_ < kUuidSizeInBytes) return std::nullopt;
    Uuid uuid{};
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), kUuidSizeInBytes, uuid.begin());
    at_ += kUuidSizeInBytes;
    return uuid;
  }
  std::optional<Bytes> take(std::size_t count) {
    if (bytes_.size() - at_ < count) return std::nullopt;
    const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(at_);
    at_ += count;
    return Bytes(from, from + static_cast<std::ptrdiff_t>(count));
  }
  // Asks for exactly what is left, so take can't fail and the dereference holds; at the end it
  // gives an empty value.
  Bytes rest() { return *take(bytes_.size() - at_); }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

std::optional<Bytes> framed(const Bytes& body) {
  // A zero length would mark the reader's stream as broken, so an empty body is not framed.
  if (body.empty() || body.size() > kMaxFrameBodyInBytes) return std::nullopt;
  Bytes out;
  putU16(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool isAnswerType(std::uint8_t type) {
  // Relies on the answer types being consecutive, 0x81 to 0x85. A new answer type must fall inside
  // these bounds; notification, 0x90, lies outside.
  return type >= static_cast<std::uint8_t>(FrameType::discovered) &&
         type <= static_cast<std::uint8_t>(FrameType::writeResult);
}

}  // namespace

std::optional<Bytes> encodeFrame(const CentralFrame& frame) {
  Bytes body;
  if (const auto* discover = std::get_if<Discover>(&frame)) {
    body.push_back(static_cast<std::uint8_t>(FrameType::discover));
    putUuid(body, discover->service);
  } else if (const auto* subscribe = std::get_if<Subscribe>(&frame)) {
    body.push_back(static_cast<std::uint8_t>(FrameType::subscribe));
    putUuid(body, subscribe->characteristic);
  } else if (const auto* unsubscribe = std::get_if<Unsubscribe>(&frame)) {
    body.push_back(static_cast<std::uint8_t>(FrameType::unsubscribe));
    putUuid(body, unsubscribe->characteristic);
  } else if (const auto* read = std::get_if<Read>(&frame)) {
    body.push_back(static_cast<std::uint8_t>(FrameType::read));
    putUuid(body, read->characteristic);
    putU16(body, read->offset);
    putU16(body, read->maximum);
  } else {
    const auto& write = std::get<Write>(frame);
    // The count goes into one byte, and the decoder refuses 0 and anything over the limit.
    if (write.pieces.empty() || write.pieces.size() > kMaxWritesPerBatch) return std::nullopt;
    body.push_back(static_cast<std::uint8_t>(FrameType::write));
    body.push_back(static_cast<std::uint8_t>(write.pieces.size()));
    for (const WritePiece& piece : write.pieces) {
      // Keeps the length within putU16's range; the sum is left to framed. Two pieces of 3000
      // bytes pass here but make a body of 6042 bytes, which framed refuses.
      if (piece.value.size() > kMaxFrameBodyInBytes) return std::nullopt;
      putUuid(body, piece.characteristic);
      putU16(body, piece.offset);
      putU16(body, piece.value.size());
      body.insert(body.end(), piece.value.begin(), piece.value.end());
    }
  }
  return framed(body);
}

std::optional<Bytes> encodeFrame(const HubFrame& frame) {
  Bytes body;
  if (const auto* answer = std::get_if<Answer>(&frame)) {
    if (!isAnswerType(static_cast<std::uint8_t>(answer->type))) return std::nullopt;
    body.push_back(static_cast<std::uint8_t>(answer->type));
    body.push_back(static_cast<std::uint8_t>(answer->result));
    // A value on any other answer type is left out, because the decoder takes bytes after the
    // result only for readResult.
    if (answer->type == FrameType::readResult) body.insert(body.end(), answer->value.begin(), answer->value.end());
  } else {
    const auto& notification = std::get<Notification>(frame);
    body.push_back(static_cast<std::uint8_t>(FrameType::notification));
    putUuid(body, notification.characteristic);
    body.insert(body.end(), notification.value.begin(), notification.value.end());
  }
  return framed(body);
}

std::optional<CentralFrame> decodeCentralFrame(std::span<const std::uint8_t> body) {
  Cursor in(body);
  const auto type = in.u8();
  if (!type) return std::nullopt;
  std::optional<CentralFrame> frame;
  // The byte may hold any value; one that matches no central frame, including an answer type, ends
  // in the default case.
  switch (static_cast<FrameType>(*type)) {
    case FrameType::discover:
    case FrameType::subscribe:
    case FrameType::unsubscribe: {
      const auto uuid = in.uuid();
      if (!uuid) return std::nullopt;
      if (*type == static_cast<std::uint8_t>(FrameType::discover)) frame = Discover{*uuid};
      if (*type == static_cast<std::uint8_t>(FrameType::subscribe)) frame = Subscribe{*uuid};
      if (*type == static_cast<std::uint8_t>(FrameType::unsubscribe)) frame = Unsubscribe{*uuid};
      break;
    }
    case FrameType::read: {
      const auto uuid = in.uuid();
      const auto offset = in.u16();
      const auto maximum = in.u16();
      // A failed read leaves the cursor in place, so a shorter read after it can still succeed:
      // with 5 bytes left uuid() fails but u16() does not. Hence each field is checked.
      if (!uuid || !offset || !maximum) return std::nullopt;
      frame = Read{*uuid, *offset, *maximum};
      break;
    }
    case FrameType::write: {
      const auto count = in.u8();
      if (!count || *count == 0 || *count > kMaxWritesPerBatch) return std::nullopt;
      Write write;
      for (std::uint8_t i = 0; i < *count; ++i) {
        const auto uuid = in.uuid();
        const auto offset = in.u16();
        const auto length = in.u16();
        // take compares the announced length with what is left before it copies. A piece that
        // claims 500 bytes with 10 left fails the batch, including the pieces already parsed.
        const auto value = uuid && offset && length ? in.take(*length) : std::nullopt;
        if (!value) return std::nullopt;
        write.pieces.push_back({*uuid, *offset, *value});
      }
      frame = std::move(write);
      break;
    }
    default:
      return std::nullopt;
  }
  // Makes the lengths exact: a discover body is 17 bytes, a read body 21.
  if (!in.atEnd()) return std::nullopt;
  return frame;
}

std::optional<HubFrame> decodeHubFrame(std::span<const std::uint8_t> body) {
  Cursor in(body);
  const auto type = in.u8();
  if (!type) return std::nullopt;
  if (*type == static_cast<std::uint8_t>(FrameType::notification)) {
    const auto uuid = in.uuid();
    if (!uuid) return std::nullopt;
    // Takes all that remains, so there is no length field and nothing left over to check.
    return Notification{*uuid, in.rest()};
  }
  if (!isAnswerType(*type)) return std::nullopt;
  const auto result = in.u8();
  if (!result) return std::nullopt;
  Answer answer{static_cast<FrameType>(*type), static_cast<AttResult>(*result), {}};
  if (answer.type == FrameType::readResult) answer.value = in.rest();
  if (!in.atEnd()) return std::nullopt;
  return answer;
}

void FrameReader::append(std::span<const std::uint8_t> bytes) {
  // Once broken, further bytes are dropped, so the buffer can't grow on a stream that is no longer
  // read.
  if (!broken_) buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Gives one body per call, so it is called until it gives none after each append. None means
// either more bytes are needed or the stream is broken; isBroken tells which.
std::optional<Bytes> FrameReader::next() {
  if (broken_ || buffer_.size() < kFrameHeaderSizeInBytes) return std::nullopt;
  const std::size_t length = static_cast<std::size_t>(buffer_[0]) << 8 | buffer_[1];
  if (length == 0 || length > kMaxFrameBodyInBytes) {
    // With a wrong length there is no way to find where the next frame starts, so the reader
    // doesn't try to recover.
    broken_ = true;
    buffer_.clear();
    return std::nullopt;
  }
  // Nothing is removed until the frame is whole. With length 3 and only 4 bytes buffered, 5 are
  // needed, so the header stays, is parsed again next time, and hasPartialFrame remains true.
  if (buffer_.size() < kFrameHeaderSizeInBytes + length) return std::nullopt;
  buffer_.erase(buffer_.begin(), buffer_.begin() + kFrameHeaderSizeInBytes);
  Bytes body(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length));
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length));
  return body;
}

}  // namespace voltaro::loopback
