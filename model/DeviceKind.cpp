#include "model/DeviceKind.h"

namespace voltaro {
namespace {

struct KindInfo {
  std::string_view raw;
  std::string_view display;
  std::string_view symbol;
};

constexpr KindInfo kKindInfo[] = {
    {"iphone", "iPhone", "iphone"},
    {"ipad", "iPad", "ipad"},
    {"watch", "Apple Watch", "applewatch"},
    {"mac", "Mac", "laptopcomputer"},
};

const KindInfo& info(DeviceKind kind) { return kKindInfo[ordinal(kind)]; }

}  // namespace

std::string_view rawText(DeviceKind kind) { return info(kind).raw; }
std::string_view displayName(DeviceKind kind) { return info(kind).display; }
std::string_view symbolName(DeviceKind kind) { return info(kind).symbol; }

std::optional<DeviceKind> deviceKindFromRawText(std::string_view text) {
  for (DeviceKind kind : kAllDeviceKinds) {
    if (rawText(kind) == text) return kind;
  }
  return std::nullopt;
}

std::optional<DeviceKind> deviceKindFromOrdinal(std::uint8_t value) {
  if (value >= kAllDeviceKinds.size()) return std::nullopt;
  return static_cast<DeviceKind>(value);
}

}  // namespace voltaro
