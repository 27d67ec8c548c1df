// The loopback frame reader and decoders, as a hostile central or hub would
// feed them: the stream arrives in chunks whose size the first byte picks;
// every body that decodes must encode back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "linux/loopback/LoopbackFrames.h"

using namespace voltaro::loopback;

namespace {

template <typename Frame>
void checkRoundTrip(const Frame& frame, std::span<const std::uint8_t> body) {
  const auto encoded = encodeFrame(frame);
  if (!encoded) std::abort();  // whatever decodes fits a frame again
  if (encoded->size() != body.size() + kFrameHeaderSizeInBytes ||
      !std::equal(body.begin(), body.end(), encoded->begin() + kFrameHeaderSizeInBytes)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] % 64 + 1;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  FrameReader reader;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    reader.append(stream.subspan(at, std::min(chunk, stream.size() - at)));
    while (const auto body = reader.next()) {
      if (body->empty() || body->size() > kMaxFrameBodyInBytes) std::abort();
      if (const auto central = decodeCentralFrame(*body)) checkRoundTrip(*central, *body);
      if (const auto hub = decodeHubFrame(*body)) checkRoundTrip(*hub, *body);
    }
  }
  return 0;
}
