/*
 * Cuts the concatenated property lists apart, reads each with libplist and copies the battery
 * levels into an accessory of the same name. parsePowerSourceListing() splits the text and lets
 * sourceFrom() decide which pieces count as present accessories. fillFromPowerSources() later
 * walks that result for one accessory, and store() picks the field by part identifier. Strings and
 * numbers are copied out while the tree is alive, so no libplist node outlives the parsing of its
 * piece.
 */
#include "accessories/PowerSourceListing.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "base/Text.h"

namespace voltaro {
namespace {

constexpr std::string_view kTerminator = "</plist>";
constexpr std::string_view kAccessorySource = "Accessory Source";
constexpr std::string_view kPartLeft = "Left";
constexpr std::string_view kPartRight = "Right";
constexpr std::string_view kPartCase = "Case";

// Frees a whole tree through its root. Nodes fetched from a dictionary or an array belong to that
// tree and must not be wrapped in a PlistPtr of their own.
struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Accepting null lets callers treat a missing key like one of the wrong type.
bool isType(plist_t node, plist_type type) { return node != nullptr && plist_get_node_type(node) == type; }

std::optional<std::string> stringItem(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (!isType(node, PLIST_STRING)) return std::nullopt;
  std::uint64_t length = 0;
  const char* value = plist_get_string_ptr(node, &length);
  if (value == nullptr) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(length));
}

std::optional<std::int64_t> integerItem(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (!isType(node, PLIST_UINT)) return std::nullopt;
  std::uint64_t value = 0;
  plist_get_uint_val(node, &value);
  // Negative integers are stored as their two's complement.
  return static_cast<std::int64_t>(value);
}

PowerSourcePart partFrom(plist_t dict) {
  return PowerSourcePart{stringItem(dict, "Part Identifier"), integerItem(dict, "Current Capacity"),
                         integerItem(dict, "Max Capacity")};
}

std::optional<PowerSource> sourceFrom(plist_t dict) {
  if (stringItem(dict, "Type") != kAccessorySource) return std::nullopt;
  plist_t present = plist_dict_get_item(dict, "Is Present");
  // Only an explicit false drops the entry; a missing or non-boolean value counts as present.
  if (isType(present, PLIST_BOOLEAN)) {
    std::uint8_t value = 1;
    plist_get_bool_val(present, &value);
    if (value == 0) return std::nullopt;
  }
  PowerSource source{stringItem(dict, "Name"), stringItem(dict, "Group Identifier"), partFrom(dict), std::nullopt};
  plist_t parts = plist_dict_get_item(dict, "Combined Parts");
  if (isType(parts, PLIST_ARRAY)) {
    // Created before any part is read, so an empty array still differs from no array:
    // fillFromPowerSources() then ignores the entry's own capacity.
    source.combinedParts.emplace();
    const std::uint32_t count = plist_array_get_size(parts);
    for (std::uint32_t i = 0; i < count; ++i) {
      plist_t part = plist_array_get_item(parts, i);
      if (isType(part, PLIST_DICT)) source.combinedParts->push_back(partFrom(part));
    }
  }
  return source;
}

// Writes the value even when it is none, so a later entry without usable capacities clears what an
// earlier one stored. A missing or unfamiliar identifier means the single main level.
void store(Accessory& accessory, const std::optional<std::string>& partIdentifier, std::optional<std::int64_t> value) {
  if (partIdentifier == kPartLeft) {
    accessory.left = value;
  } else if (partIdentifier == kPartRight) {
    accessory.right = value;
  } else if (partIdentifier == kPartCase) {
    accessory.chargingCase = value;
  } else {
    accessory.level = value;
  }
}

}  // namespace

std::optional<std::int64_t> PowerSourcePart::percentage() const {
  if (!currentCapacity || !maxCapacity || *maxCapacity <= 0) return std::nullopt;
  // Dividing as doubles avoids an integer overflow from multiplying by 100 first. 2 of 3 gives
  // 66.67 and so 67; 105 of 100 is clamped to 100.
  const double percent =
      std::round(static_cast<double>(*currentCapacity) / static_cast<double>(*maxCapacity) * 100.0);
  return static_cast<std::int64_t>(std::clamp(percent, 0.0, 100.0));
}

std::vector<PowerSource> parsePowerSourceListing(std::string_view bytes) {
  const std::string text = text::repairedUtf8(bytes);
  std::vector<PowerSource> sources;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(kTerminator, start);
    // The piece after the last terminator never is a whole property list.
    if (end == std::string::npos) break;
    std::string piece = text.substr(start, end - start);
    // The search stops in front of the terminator, which the parser needs for a complete document.
    piece += kTerminator;
    // Moves on before any of the checks below can skip the piece, or the loop would find the same
    // terminator forever.
    start = end + kTerminator.size();
    // libplist takes a 32-bit length, and a longer piece would be cut by the cast.
    if (piece.size() > std::numeric_limits<std::uint32_t>::max()) continue;

    plist_t root = nullptr;
    plist_from_xml(piece.data(), static_cast<std::uint32_t>(piece.size()), &root);
    // Owned before the type check, so a rejected tree is freed as well. A failed parse leaves the
    // root null, which the check refuses.
    const PlistPtr owned(root);
    if (!isType(root, PLIST_DICT)) continue;
    if (auto source = sourceFrom(root)) sources.push_back(std::move(*source));
  }
  return sources;
}

void fillFromPowerSources(Accessory& accessory, const std::vector<PowerSource>& sources) {
  const std::string key = matchKey(accessory.name);
  for (const auto& source : sources) {
    // Trimmed because the report's parser trims the accessory's name too; otherwise a stray space
    // would prevent the match.
    if (!source.name || matchKey(text::trimmed(*source.name)) != key) continue;
    if (source.combinedParts) {
      for (const auto& part : *source.combinedParts) store(accessory, part.partIdentifier, part.percentage());
    } else {
      store(accessory, source.capacity.partIdentifier, source.capacity.percentage());
    }
    if (!source.groupIdentifier) continue;
    // The case may be listed under another name, so it is looked up by group instead. The first
    // case entry of the group wins and replaces a case level stored from the parts above.
    const auto chargingCase = std::find_if(sources.begin(), sources.end(), [&](const PowerSource& other) {
      return other.groupIdentifier == source.groupIdentifier && other.capacity.partIdentifier == kPartCase;
    });
    if (chargingCase != sources.end()) accessory.chargingCase = chargingCase->capacity.percentage();
  }
}

}  // namespace voltaro
