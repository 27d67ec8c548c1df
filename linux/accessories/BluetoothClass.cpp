/*
 * Turns numeric and textual Bluetooth identifiers into the display texts and vendor ID of an
 * accessory record. The functions keep no state, and unknown input gives none.
 */
#include "linux/accessories/BluetoothClass.h"

#include <cctype>

namespace voltaro {

std::optional<std::string> minorTypeFromClass(std::uint32_t deviceClass) {
  // Bits 8–12 hold the major class and bits 2–7 the minor one. For example 0x240404 gives major 4
  // and minor 1, a "Headset".
  const std::uint32_t major = (deviceClass >> 8) & 0x1F;
  const std::uint32_t minor = (deviceClass >> 2) & 0x3F;
  switch (major) {
    case 0x01: return "Computer";
    case 0x02: return "Phone";
    case 0x04:  // audio and video
      switch (minor) {
        case 1: return "Headset";
        case 2: return "Hands-Free";
        case 4: return "Microphone";
        case 5: return "Loudspeaker";
        case 6: return "Headphones";
        case 7: return "Portable Audio";
        case 8: return "Car Audio";
        case 10: return "HiFi Audio";
        // A known major class with an unlisted minor still gets a general text, so the result is
        // none only for an unlisted major class.
        default: return "Audio/Video";
      }
    case 0x05:  // peripheral: bits 4–5 keyboard/pointing, bits 0–3 the subtype
      // The subtype is tried first and wins over the keyboard and pointing bits. 0x2540 has minor
      // 0x10: subtype 0 falls through, then 0x10 >> 4 is 1, "Keyboard".
      switch (minor & 0x0F) {
        case 1: return "Joystick";
        case 2: return "Gamepad";
        case 3: return "Remote Control";
        case 5: return "Digitizer Tablet";
        case 7: return "Digital Pen";
        default: break;
      }
      switch (minor >> 4) {
        case 1: return "Keyboard";
        case 2: return "Mouse";
        case 3: return "Keyboard/Pointing";
        default: return "Peripheral";
      }
    case 0x07: return "Wearable";
    default: return std::nullopt;
  }
}

std::optional<std::string> minorTypeFromAppearance(std::uint16_t appearance) {
  // The upper ten bits are the category, the lower six the subcategory: 0x03C1 gives 15 and 1,
  // "Keyboard".
  const unsigned category = appearance >> 6;
  const unsigned subcategory = appearance & 0x3F;
  switch (category) {
    case 0x01: return "Phone";
    case 0x02: return "Computer";
    case 0x03: return "Watch";
    case 0x0F:  // human interface device
      switch (subcategory) {
        case 1: return "Keyboard";
        case 2: return "Mouse";
        case 3: return "Joystick";
        case 4: return "Gamepad";
        case 5: return "Digitizer Tablet";
        case 7: return "Digital Pen";
        case 9: return "Trackpad";
        default: return "Peripheral";
      }
    case 0x21: return "Speaker";  // audio sink
    case 0x25:                    // wearable audio device
      switch (subcategory) {
        case 1: return "Earbud";
        case 2: return "Headset";
        default: return "Headphones";
      }
    default: return std::nullopt;
  }
}

std::optional<std::string> vendorIdFromModalias(std::string_view modalias) {
  const auto colon = modalias.find(':');
  // The size test comes before the index, so reading the character after the colon stays in range.
  // Colon, 'v' and four digits need colon + 6 characters: "usb:v1d6b" has 9, just enough, and
  // gives "0x1D6B".
  if (colon == std::string_view::npos || modalias.size() < colon + 6 || modalias[colon + 1] != 'v') {
    return std::nullopt;
  }
  std::string hex(modalias.substr(colon + 2, 4));
  for (char& c : hex) {
    // The cast to unsigned char is needed because isxdigit is undefined for negative char values.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return "0x" + hex;
}

}  // namespace voltaro
