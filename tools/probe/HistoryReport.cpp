/*
 * Turns stored history points into text to print. parseDuration and deviceNamed read command-line
 * values; historySeries then picks the points that match, and its result goes to one of the
 * formatters. Those print the series as they come, without filtering or sorting, and share
 * unixSeconds and stateName so that JSON and CSV agree on times and states. Nothing is kept
 * between calls.
 */
#include "tools/probe/HistoryReport.h"

#include <charconv>
#include <cmath>

#include "base/Json.h"
#include "model/DeviceNames.h"

namespace voltaro::probe {
namespace {

std::string lower(std::string_view text) {
  // Only ASCII letters change; the bytes of other UTF-8 characters stay as they are, so an
  // accented letter matches in its own case alone.
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

long long unixSeconds(AbsoluteTime date) { return std::llround(unixFromAbsolute(date)); }

std::string_view stateName(const HistoryPoint& point) { return point.onPower ? "onPower" : "onBattery"; }

}  // namespace

std::optional<double> parseDuration(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double unit = 1;
  switch (text.back()) {
    case 's':
      unit = 1;
      break;
    case 'm':
      unit = 60;
      break;
    case 'h':
      unit = 3600;
      break;
    case 'd':
      unit = 86400;
      break;
    default:
      // Zero marks a text without a unit letter, all of which is then the number: "90m" gives 90 *
      // 60 = 5400, "90" gives 90.
      unit = 0;
      break;
  }
  const std::string_view number = unit == 0 ? text : text.substr(0, text.size() - 1);
  if (unit == 0) unit = 1;
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The number must use up all its text: "1h30m" is refused because parsing "1h30" stops at the h,
  // a lone "h" because nothing is left to parse. from_chars also accepts "inf" and "nan", hence
  // the finite check.
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value) || value < 0) {
    return std::nullopt;
  }
  return value * unit;
}

std::optional<DeviceKind> deviceNamed(std::string_view text, std::string_view computerName) {
  const std::string wanted = lower(text);
  for (const DeviceKind kind : kAllDeviceKinds) {
    // rawText is compared as it is, so it must be lower case to match. If a name fits several
    // kinds, the first in listing order wins.
    if (wanted == rawText(kind) || wanted == lower(displayName(kind)) ||
        wanted == lower(deviceName(kind, computerName))) {
      return kind;
    }
  }
  return std::nullopt;
}

std::vector<HistorySeries> historySeries(const HistoryPoints& points, std::optional<DeviceKind> device,
                                         AbsoluteTime since, std::string_view computerName) {
  std::vector<HistorySeries> result;
  for (const DeviceKind kind : kAllDeviceKinds) {
    if (device && *device != kind) continue;
    const auto found = points.find(kind);
    if (found == points.end()) continue;
    HistorySeries series{kind, deviceName(kind, computerName), {}};
    for (const HistoryPoint& point : found->second) {
      if (point.date >= since) series.points.push_back(point);
    }
    // A device whose points are all too old is dropped, so a series in the result has at least one
    // point.
    if (!series.points.empty()) result.push_back(std::move(series));
  }
  return result;
}

std::string historyLines(const std::vector<HistorySeries>& series) {
  std::string out;
  for (const HistorySeries& one : series) {
    if (!out.empty()) out += "\n";
    out += one.name + " (" + std::string(rawText(one.kind)) + "), " + std::to_string(one.points.size()) +
           (one.points.size() == 1 ? " point\n" : " points\n");
    for (const HistoryPoint& point : one.points) {
      out += std::to_string(unixSeconds(point.date)) + " " + std::to_string(point.level) + "% " +
             (point.onPower ? "on power" : "on battery") + "\n";
    }
  }
  return out;
}

OrderedJson historyDocument(const std::vector<HistorySeries>& series) {
  OrderedJson devices = OrderedJson::array();
  for (const HistorySeries& one : series) {
    OrderedJson points = OrderedJson::array();
    for (const HistoryPoint& point : one.points) {
      points.push_back({{"time", unixSeconds(point.date)}, {"level", point.level}, {"state", stateName(point)}});
    }
    devices.push_back({{"device", rawText(one.kind)}, {"name", one.name}, {"points", std::move(points)}});
  }
  return {{"devices", std::move(devices)}};
}

std::string historyCsv(const std::vector<HistorySeries>& series) {
  std::string out = "device,time,level,state\n";
  for (const HistorySeries& one : series) {
    for (const HistoryPoint& point : one.points) {
      // The row carries the kind and not the device's name, which could hold a comma and would
      // then need quoting.
      out += std::string(rawText(one.kind)) + "," + std::to_string(unixSeconds(point.date)) + "," +
             std::to_string(point.level) + "," + std::string(stateName(point)) + "\n";
    }
  }
  return out;
}

}  // namespace voltaro::probe
