#include "alerts/HistoryFile.h"

#include <charconv>
#include <cmath>

#include "base/Json.h"

namespace voltaro {
namespace {

// Numbers as the platform encoder writes them: integral values without a
// fraction, others in their shortest round-trip form.
void appendNumber(std::string& out, double value) {
  char buffer[32];
  constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53
  std::to_chars_result result{};
  // Within 2^53 the cast to an integer is exact and in range. It also keeps 100000 as "100000",
  // where the shortest form of the double would be "1e+05".
  if (value == std::trunc(value) && std::fabs(value) <= kExactIntegerLimit) {
    result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  out.append(buffer, result.ptr);
}

std::optional<HistoryPoint> pointFromJson(JsonDecoder& decoder) {
  HistoryPoint point;
  point.date = decoder.required<double>("date");
  point.level = decoder.required<std::int64_t>("level");
  point.onPower = decoder.required<bool>("onPower");
  // A number too large for a double reads as infinity, which no file can hold.
  if (!decoder.ok() || !std::isfinite(point.date)) return std::nullopt;
  return point;
}

// Applies one line; false when it is not a record.
bool applyLine(std::string_view line, DecodedHistory& decoded) {
  const auto json = parseJson(line);
  if (!json || !json->is_object()) return false;
  JsonDecoder decoder(*json);
  const std::string device = decoder.required<std::string>("device");
  const std::optional<double> recordedAt = decoder.optional<double>("recordedAt");
  const std::optional<HistoryPoint> point = pointFromJson(decoder);
  if (!point || (recordedAt && !std::isfinite(*recordedAt))) return false;
  std::vector<HistoryPoint>* series = nullptr;
  if (const auto kind = deviceKindFromRawText(device)) {
    series = &decoded.points[*kind];
  } else if (device.find(':') != std::string::npos) {
    series = &decoded.named[device];
  } else {
    return true;  // another program's device: dropped
  }
  std::vector<HistoryPoint>& list = *series;
  list.push_back(*point);
  if (recordedAt) pruneHistory(list, *recordedAt - BatteryHistory::kKeptSeconds);
  return true;
}

}  // namespace

std::string encodeHistoryRecord(std::string_view device, const HistoryPoint& point,
                                std::optional<AbsoluteTime> recordedAt) {
  std::string out;
  out.reserve(96);
  out += "{\"device\":";
  // Names come from other programs (device ids): quoted by the JSON encoder.
  out += nlohmann::json(std::string(device)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out += ",\"date\":";
  appendNumber(out, point.date);
  out += ",\"level\":";
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, point.level);
  out.append(buffer, result.ptr);
  out += point.onPower ? ",\"onPower\":true" : ",\"onPower\":false";
  if (recordedAt) {
    out += ",\"recordedAt\":";
    appendNumber(out, *recordedAt);
  }
  out += "}\n";
  return out;
}

std::string encodeHistoryLines(const HistoryPoints& points, const NamedHistoryPoints& named) {
  std::string out;
  for (const auto& [kind, list] : points) {
    for (const HistoryPoint& point : list) out += encodeHistoryRecord(kind, point);
  }
  for (const auto& [name, list] : named) {
    for (const HistoryPoint& point : list) out += encodeHistoryRecord(name, point);
  }
  return out;
}

std::optional<DecodedHistory> decodeHistoryLines(std::string_view text) {
  DecodedHistory decoded;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      // The last append did not finish: keep it only if it is whole.
      if (!applyLine(text, decoded)) decoded.droppedTornTail = true;
      break;
    }
    if (!applyLine(text.substr(0, end), decoded)) return std::nullopt;
    text.remove_prefix(end + 1);
  }
  // A series whose every point was pruned away is no series: the file
  // written from these points has no line for it.
  std::erase_if(decoded.points, [](const auto& entry) { return entry.second.empty(); });
  std::erase_if(decoded.named, [](const auto& entry) { return entry.second.empty(); });
  return decoded;
}

void pruneHistory(std::vector<HistoryPoint>& list, AbsoluteTime cutoff) {
  if (list.empty() || !(list.front().date < cutoff)) return;
  std::erase_if(list, [cutoff](const HistoryPoint& point) { return point.date < cutoff; });
}

std::optional<HistoryPoints> decodeLegacyHistory(std::string_view text) {
  const auto json = parseJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  HistoryPoints points;
  // Every entry must decode, known or not; only then are unknown keys dropped.
  for (const auto& [key, value] : json->items()) {
    if (!value.is_array()) return std::nullopt;
    std::vector<HistoryPoint> list;
    list.reserve(value.size());
    for (const auto& element : value) {
      JsonDecoder decoder(element);
      auto point = pointFromJson(decoder);
      if (!point) return std::nullopt;
      list.push_back(*point);
    }
    if (const auto kind = deviceKindFromRawText(key)) points[*kind] = std::move(list);
  }
  return points;
}

}  // namespace voltaro
