/*
 * Turns the map of BlueZ objects into one JSON text, with helpers that translate numeric codes
 * into the words the report uses. bluetoothReport walks the map once for adapters and, inside
 * that, once more for the devices that name the adapter as theirs. deviceProperties builds each
 * device's entry, asking the class of device first and the appearance second for a minor type. A
 * property that is absent from the bus leaves its key out of the device's entry. The functions
 * keep no state, so the result depends on the map passed in and nothing else.
 */
#include "tools/bt-profiler/BluetoothReport.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace voltaro::tools {
namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr const char* kAdapterInterface = "org.bluez.Adapter1";
constexpr const char* kDeviceInterface = "org.bluez.Device1";
constexpr const char* kBatteryInterface = "org.bluez.Battery1";

// Returns a pointer into the caller's map, valid only while that map lives unchanged; null means
// the object lacks the interface.
const BusProperties* interfaceOf(const std::map<std::string, BusProperties>& interfaces, const char* name) {
  const auto it = interfaces.find(name);
  return it == interfaces.end() ? nullptr : &it->second;
}

OrderedJson deviceProperties(const BusProperties& device, const BusProperties* battery) {
  OrderedJson properties = OrderedJson::object();
  if (auto address = device.string("Address")) properties["device_address"] = *address;
  std::optional<std::string> minorType;
  // A class of 0 counts as no class at all, which leaves the choice to the appearance below.
  if (auto deviceClass = device.integer("Class"); deviceClass && *deviceClass != 0) {
    minorType = minorTypeFromClass(static_cast<std::uint32_t>(*deviceClass));
  }
  // The appearance is consulted only if the class gave no text. Even a vague class result such as
  // "Peripheral" therefore wins over a more exact appearance.
  if (auto appearance = device.integer("Appearance"); !minorType && appearance && *appearance != 0) {
    minorType = minorTypeFromAppearance(static_cast<std::uint16_t>(*appearance));
  }
  if (minorType) properties["device_minorType"] = *minorType;
  if (auto modalias = device.string("Modalias")) {
    if (auto vendor = vendorIdFromModalias(*modalias)) properties["device_vendorID"] = *vendor;
  }
  // The battery is a separate interface on the same object, so it may be null while the device
  // itself is present. A value of 80 becomes "80%".
  if (auto percentage = battery ? battery->integer("Percentage") : std::nullopt) {
    properties["device_batteryLevelMain"] = std::to_string(*percentage) + "%";
  }
  return properties;
}

}  // namespace

std::optional<std::string> minorTypeFromClass(std::uint32_t deviceClass) {
  // Bits 8–12 hold the major class and bits 2–7 the minor one; the higher service bits are masked
  // away. For 0x240418, major is 0x04 and minor is 6, which gives "Headphones".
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
        default: return "Audio/Video";
      }
    case 0x05:  // peripheral: bits 4–5 keyboard/pointing, bits 0–3 the subtype
      // The subtype is tried first because it is more exact than the keyboard and pointing bits.
      // For 0x2540 the minor is 0x10: its low four bits are 0, so the second switch sees 1 and
      // returns "Keyboard".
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
  // The upper ten bits are the category and the lower six the subcategory. For 0x03C2 that gives
  // 0x0F and 2, so "Mouse".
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

std::optional<std::string> vendorIdFromModalias(const std::string& modalias) {
  const auto colon = modalias.find(':');
  // The length must cover the colon, the "v" and four digits. In "bluetooth:v004Cp200Ed0100" the
  // colon is at 9, so at least 15 characters are needed and the digits start at 11. The text
  // before the colon is not checked, so "usb:v..." is accepted too.
  if (colon == std::string::npos || modalias.size() < colon + 6 || modalias[colon + 1] != 'v') return std::nullopt;
  const std::string hex = modalias.substr(colon + 2, 4);
  for (const char c : hex) {
    // The cast matters because isxdigit is undefined for a negative char, which a non-ASCII byte
    // can be.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "0x" + upper;
}

std::string bluetoothReport(const ManagedObjects& objects) {
  OrderedJson controllers = OrderedJson::array();
  for (const auto& [adapterPath, adapterInterfaces] : objects) {
    const auto* adapter = interfaceOf(adapterInterfaces, kAdapterInterface);
    if (adapter == nullptr) continue;
    OrderedJson controller = OrderedJson::object();
    // ordered_json stores its members in a vector, so a new key on controller may move this
    // object. The reference is therefore used only before the device lists are added.
    OrderedJson& properties = controller["controller_properties"] = OrderedJson::object();
    if (auto address = adapter->string("Address")) properties["controller_address"] = *address;
    properties["controller_state"] = adapter->boolean("Powered").value_or(false) ? "attrib_on" : "attrib_off";

    OrderedJson connected = OrderedJson::array();
    OrderedJson notConnected = OrderedJson::array();
    for (const auto& [devicePath, interfaces] : objects) {
      const auto* device = interfaceOf(interfaces, kDeviceInterface);
      // A device without an "Adapter" property compares unequal to every path and so appears under
      // no controller.
      if (device == nullptr || device->string("Adapter") != adapterPath) continue;
      // Each fallback applies only when the property before it is absent; an alias that is present
      // but empty is still used as the name.
      const std::string name =
          device->string("Alias").value_or(device->string("Name").value_or(device->string("Address").value_or("")));
      OrderedJson entry = OrderedJson::object();
      // Each device is its own one-key object in the array, so two devices with the same name both
      // stay in the report.
      entry[name] = deviceProperties(*device, interfaceOf(interfaces, kBatteryInterface));
      // Connected is tested first, so a device that is both connected and paired is listed once,
      // as connected. One that is neither is left out.
      if (device->boolean("Connected").value_or(false)) {
        connected.push_back(std::move(entry));
      } else if (device->boolean("Paired").value_or(false)) {
        notConnected.push_back(std::move(entry));
      }
    }
    // An empty list leaves its key out instead of writing an empty array.
    if (!connected.empty()) controller["device_connected"] = std::move(connected);
    if (!notConnected.empty()) controller["device_not_connected"] = std::move(notConnected);
    controllers.push_back(std::move(controller));
  }
  OrderedJson report = OrderedJson::object();
  report["SPBluetoothDataType"] = std::move(controllers);
  // With the default handler, dump throws on invalid UTF-8, so one badly encoded device name would
  // lose the whole report. Here such bytes become the replacement character.
  return report.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace) + "\n";
}

}  // namespace voltaro::tools
