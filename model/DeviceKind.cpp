#include "model/DeviceKind.h"

#include "model/DeviceNames.h"

namespace voltaro {
namespace {

struct KindInfo {
  std::string_view raw;
  std::string_view display;
  std::string_view symbol;
};

// The display names are what screens and log lines say ("Computer" only
// where this computer has no name, see DeviceNames.h); the raw texts and the
// ordinals are what files and the link keep.
constexpr KindInfo kKindInfo[] = {
    {"iphone", "Phone", "iphone"},
    {"ipad", "Tablet", "ipad"},
    {"watch", "Watch", "applewatch"},
    {"mac", "Computer", "laptopcomputer"},
};

const KindInfo& info(DeviceKind kind) { return kKindInfo[ordinal(kind)]; }

}  // namespace

std::string_view rawText(DeviceKind kind) { return info(kind).raw; }
std::string_view displayName(DeviceKind kind) { return info(kind).display; }
std::string_view symbolName(DeviceKind kind) { return info(kind).symbol; }

std::string deviceName(DeviceKind kind, std::string_view computerName) {
  if (kind == DeviceKind::mac && !computerName.empty()) return std::string(computerName);
  return std::string(displayName(kind));
}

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
