// The desktop's own devices: KDE Connect's phones and UPower's peripherals.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "coordinator/MacModel.h"

namespace voltaro {
namespace {

// 0 when a device came, went or changed reach; else the smallest delay its
// readings ask for.
double desktopReloadDelay(const std::vector<DesktopDevice>& fresh, const std::vector<DesktopDevice>& old) {
  if (fresh.size() != old.size()) return 0;
  double delay = 1800;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (fresh[i].id != old[i].id || fresh[i].isReachable != old[i].isReachable) return 0;
    delay = std::min(delay, reloadDelay(desktopReading(fresh[i]), desktopReading(old[i])));
  }
  return delay;
}

}  // namespace

std::vector<DesktopDevice> mergeDesktopDevices(std::vector<DesktopDevice> fresh,
                                               const std::vector<DesktopDevice>& kept) {
  std::map<std::string, const DesktopDevice*> byId;
  for (const DesktopDevice& device : kept) byId.emplace(device.id, &device);
  for (DesktopDevice& device : fresh) {
    if (device.level) continue;
    const auto it = byId.find(device.id);
    if (it == byId.end() || !it->second->level) continue;
    device.level = it->second->level;
    device.isCharging = it->second->isCharging;
    device.updatedAt = it->second->updatedAt;
    device.isReachable = false;  // what we show is no longer live
  }
  std::erase_if(fresh, [](const DesktopDevice& device) { return !device.level; });
  sortForListing(fresh);
  return fresh;
}

void MacModel::desktopDevicesChanged() {
  if (!deps_.desktopDevices) return;
  assign(ModelField::desktopLacksBatteryReports, desktopLacksBatteryReports_,
         deps_.desktopDevices->lacksBatteryReports());
  std::vector<DesktopDevice> fresh = mergeDesktopDevices(deps_.desktopDevices->current(), snapshot_.desktopDevices);
  if (fresh == snapshot_.desktopDevices) return;
  const double delay = desktopReloadDelay(fresh, snapshot_.desktopDevices);

  MacSnapshot changed = snapshot_;
  changed.desktopDevices = std::move(fresh);
  assign(ModelField::snapshot, snapshot_, std::move(changed));
  saveSnapshot();
  for (const DesktopDevice& device : snapshot_.desktopDevices) {
    // Not newer than the last point, or the same within 15 minutes: not kept.
    if (device.isReachable) deps_.history.record(desktopReading(device), device.id);
  }
  widgetRefresher_.requestReload(delay);
  checkAlertsAndPower();
}

std::vector<BatteryAlerts::NamedReading> MacModel::desktopAlertReadings() const {
  std::vector<BatteryAlerts::NamedReading> named;
  const AbsoluteTime now = deps_.loop.now();
  for (const DesktopDevice& device : snapshot_.desktopDevices) {
    auto current = desktopReading(device);
    if (!current) continue;
    // A reachable device's reading holds now: its service tells changes only.
    if (device.isReachable) current->updatedAt = std::max(current->updatedAt, now);
    named.push_back(BatteryAlerts::NamedReading{device.id, device.name, *current});
  }
  return named;
}

}  // namespace voltaro
