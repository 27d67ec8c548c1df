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
  if (value == std::trunc(value) && std::fabs(value) <= kExactIntegerLimit) {
    result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  }
  out.append(buffer, result.ptr);
}

void appendPoint(std::string& out, const HistoryPoint& point) {
  out += "{\"date\":";
  appendNumber(out, point.date);
  out += ",\"level\":";
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, point.level);
  out.append(buffer, result.ptr);
  out += point.onPower ? ",\"onPower\":true}" : ",\"onPower\":false}";
}

std::optional<HistoryPoint> pointFromJson(const Json& json) {
  JsonDecoder decoder(json);
  HistoryPoint point;
  point.date = decoder.required<double>("date");
  point.level = decoder.required<std::int64_t>("level");
  point.onPower = decoder.required<bool>("onPower");
  // A number too large for a double reads as infinity, which no file can hold.
  if (!decoder.ok() || !std::isfinite(point.date)) return std::nullopt;
  return point;
}

}  // namespace

std::string encodeHistoryPoint(const HistoryPoint& point) {
  std::string out;
  appendPoint(out, point);
  return out;
}

std::string joinHistory(const EncodedHistory& encoded) { return joinHistory(encoded, {}); }

std::string joinHistory(const EncodedHistory& encoded, const EncodedNamedHistory& named) {
  std::size_t size = 2;
  for (const auto& [kind, list] : encoded) {
    size += 12;
    for (const std::string& point : list) size += point.size() + 1;
  }
  for (const auto& [key, list] : named) {
    size += key.size() * 2 + 6;
    for (const std::string& point : list) size += point.size() + 1;
  }
  std::string out;
  out.reserve(size);
  out += '{';
  const auto appendSeries = [&out](const std::string& key, const std::vector<std::string>& list) {
    if (out.size() > 1) out += ',';
    out += key;
    out += ":[";
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out += ',';
      out += list[i];
    }
    out += ']';
  };
  for (const auto& [kind, list] : encoded) appendSeries('"' + std::string(rawText(kind)) + '"', list);
  // Ids come from other programs: written as JSON strings, escaped.
  for (const auto& [key, list] : named) appendSeries(dumpJson(Json(key)), list);
  out += '}';
  return out;
}

std::string encodeHistory(const HistoryPoints& points) {
  EncodedHistory encoded;
  for (const auto& [kind, list] : points) {
    auto& texts = encoded[kind];
    texts.reserve(list.size());
    for (const HistoryPoint& point : list) texts.push_back(encodeHistoryPoint(point));
  }
  return joinHistory(encoded);
}

std::optional<HistoryPoints> decodeHistory(std::string_view text) {
  auto decoded = decodeFullHistory(text);
  if (!decoded) return std::nullopt;
  return std::move(decoded->devices);
}

std::optional<DecodedHistory> decodeFullHistory(std::string_view text) {
  const auto json = parseJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  DecodedHistory decoded;
  HistoryPoints& points = decoded.devices;
  // Every entry must decode, known or not; only then are unknown keys dropped.
  for (const auto& [key, value] : json->items()) {
    if (!value.is_array()) return std::nullopt;
    std::vector<HistoryPoint> list;
    list.reserve(value.size());
    for (const auto& element : value) {
      auto point = pointFromJson(element);
      if (!point) return std::nullopt;
      list.push_back(*point);
    }
    if (const auto kind = deviceKindFromRawText(key)) {
      points[*kind] = std::move(list);
    } else if (key.find(':') != std::string::npos) {
      decoded.named[key] = std::move(list);
    }
  }
  return decoded;
}

}  // namespace voltaro
