#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace voltaro {

// A QR code as its grid of modules, row by row; true is dark.
struct QrCode {
  int size = 0;  // modules per side
  std::vector<bool> modules;

  bool isDark(int x, int y) const { return modules[static_cast<std::size_t>(y * size + x)]; }
  bool operator==(const QrCode&) const = default;
};

// The text's UTF-8 bytes as one 8-bit segment at error-correction level M, in
// the smallest version that holds them; none for empty text or when it does
// not fit.
std::optional<QrCode> encodeQrCode(std::string_view text);

}  // namespace voltaro
