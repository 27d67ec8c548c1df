/*
 * Encodes text with libqrencode and copies the result into a QrCode that no longer depends on the
 * library's memory.
 */
#include "settings/QrCode.h"

#include <qrencode.h>

#include <memory>

namespace voltaro {

std::optional<QrCode> encodeQrCode(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Version 0 lets the library pick the size. It returns null when encoding fails, and its result
  // has to be released with QRcode_free.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                        QR_ECLEVEL_M),
      &QRcode_free);
  if (!code || code->width <= 0) return std::nullopt;
  QrCode result;
  result.size = code->width;
  const auto count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  result.modules.reserve(count);
  // Bit 0 of each byte is the module's colour; the others are libqrencode's bookkeeping.
  for (std::size_t i = 0; i < count; ++i) result.modules.push_back((code->data[i] & 1) != 0);
  return result;
}

}  // namespace voltaro
