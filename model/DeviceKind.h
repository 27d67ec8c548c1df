#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace voltaro {

// The user's devices; declaration order is the listing order everywhere.
enum class DeviceKind : std::uint8_t { iPhone = 0, iPad = 1, watch = 2, mac = 3 };

inline constexpr std::array<DeviceKind, 4> kAllDeviceKinds = {DeviceKind::iPhone, DeviceKind::iPad,
                                                              DeviceKind::watch, DeviceKind::mac};

// "iphone", "ipad", "watch", "mac": the persisted and JSON form.
std::string_view rawText(DeviceKind kind);
// Exactly the four raw texts, case-sensitive.
std::optional<DeviceKind> deviceKindFromRawText(std::string_view text);

// The one-byte form of binary records (0–3).
constexpr std::uint8_t ordinal(DeviceKind kind) { return static_cast<std::uint8_t>(kind); }
std::optional<DeviceKind> deviceKindFromOrdinal(std::uint8_t ordinal);

std::string_view displayName(DeviceKind kind);
std::string_view symbolName(DeviceKind kind);

}  // namespace voltaro
