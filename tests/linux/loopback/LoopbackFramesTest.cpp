/*
 * Pins the byte layout of the frames between a central and the hub, and what the decoders and the
 * stream reader refuse. A frame is a two-byte length, high byte first, followed by a body that
 * opens with a type byte. The encoders produce whole frames, FrameReader cuts the length off a
 * stream, and the decoders take the body alone, so the tests strip the header before decoding.
 */
#include <gtest/gtest.h>

#include "linux/loopback/LoopbackFrames.h"
#include "tests/support/Hex.h"

namespace voltaro::loopback {
namespace {

using testing::hexBytes;
using testing::hexText;

// A macro because the malformed bodies below are joined from string literals at compile time; the
// constant after it serves where a std::string is built.
#define UUID_HEX "ed46bd312b4741e085fd33c66b66a619"
const char* const kUuidHex = UUID_HEX;
const Uuid kUuid = *uuidFromText("ED46BD31-2B47-41E0-85FD-33C66B66A619");

TEST(LoopbackFramesTest, EncodesEachFrameAsDocumented) {
  struct Row {
    const char* name;
    std::optional<Bytes> encoded;
    std::string expected;
  };
  // The length counts the type byte but not itself. Discover is 1 + 16 = 17 bytes, 0x0011. The
  // write is type and count, then 16 + 2 + 2 + 1 and 16 + 2 + 2 + 2 for its pieces: 2 + 21 + 22 =
  // 45, 0x002d. Each piece carries its offset before its length.
  const Row rows[] = {
      {"discover", encodeFrame(CentralFrame(Discover{kUuid})), std::string("0011 01") + kUuidHex},
      {"subscribe", encodeFrame(CentralFrame(Subscribe{kUuid})), std::string("0011 02") + kUuidHex},
      {"unsubscribe", encodeFrame(CentralFrame(Unsubscribe{kUuid})), std::string("0011 03") + kUuidHex},
      {"read", encodeFrame(CentralFrame(Read{kUuid, 182, 182})), std::string("0015 04") + kUuidHex + "00b6 00b6"},
      {"write", encodeFrame(CentralFrame(Write{{{kUuid, 0, {0xaa}}, {kUuid, 1, {0xbb, 0xcc}}}})),
       std::string("002d 05 02") + kUuidHex + "0000 0001 aa" + kUuidHex + "0001 0002 bbcc"},
      {"read result", encodeFrame(HubFrame(Answer{FrameType::readResult, AttResult::success, {1, 2}})),
       "0004 84 00 0102"},
      {"write result", encodeFrame(HubFrame(Answer{FrameType::writeResult, AttResult::writeNotPermitted, {}})),
       "0002 85 03"},
      {"notification", encodeFrame(HubFrame(Notification{kUuid, {9}})), std::string("0012 90") + kUuidHex + "09"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.encoded);
    // Going through bytes and back drops the spaces that group the expected text.
    EXPECT_EQ(hexText(*row.encoded), hexText(hexBytes(row.expected)));
    const auto body = std::span(*row.encoded).subspan(kFrameHeaderSizeInBytes);
    // Types from 0x80 up come from the hub and the lower ones from a central, so the first byte
    // picks the decoder.
    EXPECT_TRUE(body[0] >= 0x80 ? decodeHubFrame(body).has_value() : decodeCentralFrame(body).has_value());
  }
}

TEST(LoopbackFramesTest, DecodesWhatItEncodes) {
  // The piece at offset 180 stands before the one at 0: decoding must keep the order it was given.
  const CentralFrame write = Write{{{kUuid, 180, Bytes(180, 7)}, {kUuid, 0, Bytes(180, 8)}}};
  const auto encoded = *encodeFrame(write);
  EXPECT_EQ(decodeCentralFrame(std::span(encoded).subspan(2)), write);
  const HubFrame notification = Notification{kUuid, Bytes(39, 1)};
  const auto encodedNotification = *encodeFrame(notification);
  EXPECT_EQ(decodeHubFrame(std::span(encodedNotification).subspan(2)), notification);
}

TEST(LoopbackFramesTest, RefusesMalformedBodies) {
  const char* const bodies[] = {
      "",                                 // no type
      "07",                               // unknown type
      "84 00",                            // an answer sent by a central
      "01 ed46",                          // short UUID
      "01 " UUID_HEX " 00",               // trailing byte
      "04 " UUID_HEX " 0000",             // read without a maximum
      "05 00",                            // empty batch
      "05 41",                            // 65 writes
      "05 01 " UUID_HEX " 0000 0002 aa",  // value shorter than its length
      "05 02 " UUID_HEX " 0000 0001 aa",  // second piece missing
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(decodeCentralFrame(hexBytes(body)).has_value());
  }
  // The first body is a central's type given to the hub's decoder; the second is a write result
  // with a byte after its result code, which only a read result may carry.
  EXPECT_FALSE(decodeHubFrame(hexBytes("04 00")).has_value());
  EXPECT_FALSE(decodeHubFrame(hexBytes("85 00 01")).has_value());
  // The encoder refuses an empty batch just as the decoder refuses 05 00.
  EXPECT_FALSE(encodeFrame(CentralFrame(Write{})).has_value());
}

TEST(LoopbackFramesTest, ReaderCutsAStreamAndBreaksOnBadLengths) {
  FrameReader reader;
  const Bytes stream = hexBytes("0002 85 00  0003 84 00 01");
  // Header and type but not the last byte: the first frame is one byte short, so the reader has to
  // wait.
  reader.append(std::span(stream).first(3));
  EXPECT_FALSE(reader.next().has_value());
  reader.append(std::span(stream).subspan(3));
  EXPECT_EQ(reader.next(), hexBytes("85 00"));
  EXPECT_EQ(reader.next(), hexBytes("84 00 01"));
  EXPECT_FALSE(reader.next().has_value());
  // Running out of bytes is no error; a length outside the limits is.
  EXPECT_FALSE(reader.isBroken());

  for (const char* header : {"0000", "1001"}) {  // empty, and one byte over 4096
    SCOPED_TRACE(header);
    FrameReader broken;
    broken.append(hexBytes(header));
    EXPECT_FALSE(broken.next().has_value());
    EXPECT_TRUE(broken.isBroken());
    // After a bad length the next frame's start can't be known, so even a well-formed frame must
    // not revive the reader.
    broken.append(hexBytes("0002 85 00"));
    EXPECT_FALSE(broken.next().has_value());
  }
}

}  // namespace
}  // namespace voltaro::loopback
