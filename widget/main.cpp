// VoltaroMacWidget: the desktop widget. Shows the timelines of the battery
// provider in a window of its own, reloading when the application asks on the
// session bus or when the provider's policy says.
#include <QApplication>
#include <QDBusConnection>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/AppInfo.h"
#include "base/CommandLine.h"
#include "base/Files.h"
#include "glyphs/DesktopPalette.h"
#include "linux/coordinator/HostComputerName.h"
#include "linux/coordinator/QtMainLoop.h"
#include "linux/desktop/PortalColorScheme.h"
#include "linux/power/SysfsPowerSources.h"
#include "linux/widget/SessionBusWidgetCenter.h"
#include "power/MacBattery.h"
#include "widget/WidgetHost.h"
#include "widget/WidgetWindow.h"

using namespace voltaro;

namespace {

// Windows below the others and on every workspace need X11; on a Wayland
// session the widget runs on XWayland unless a platform was chosen.
void preferXWayland() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      !qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
}

WidgetWindow::Files widgetFiles(const AppInfo& info) {
  const std::string identifier = info.bundleIdentifier.value_or("VoltaroMacWidget");
  WidgetWindow::Files files;
  const std::filesystem::path config = xdgConfigHome().value_or(std::filesystem::temp_directory_path());
  files.placement = config / identifier / kPlacementFileName;
  if (xdgConfigHome()) files.autostartEntry = config / "autostart" / (identifier + ".desktop");
  std::error_code error;
  files.executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return files;
}

constexpr std::string_view kUsage =
    "usage: VoltaroMacWidget [--help | --version]\n"
    "Shows Voltaro's desktop widget: the batteries of this computer and of the devices the\n"
    "application knows. Right-click it to change its size or remove it. Qt's own options\n"
    "(-platform NAME and the like) are passed on.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const auto status = answerStandardOption(arguments, "VoltaroMacWidget", kUsage)) return *status;
  for (const std::string& argument : arguments) {
    if (argument.starts_with("--")) return usageError("VoltaroMacWidget", "unknown option " + argument, kUsage);
  }
  preferXWayland();
  QApplication application(argc, argv);
  application.setApplicationName("VoltaroMacWidget");
  const AppInfo widget = widgetInfo();
  const AppInfo app = applicationInfo();

  // One widget per session.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected() && !bus.registerService(QString::fromStdString(widget.bundleIdentifier.value_or("")))) {
    return EXIT_SUCCESS;
  }

  // Dark when the desktop asks for it and the theme's palette is light.
  PortalColorScheme colorScheme(bus);
  SchemePalette palette(colorScheme);

  QtMainLoop loop;
  SysfsPowerSources sources(sysfsRootFromEnvironment());
  MacBattery battery(sources, loop);
  const HostComputerName computerName;
  BatteryProvider provider(groupStoreSources(
      widget, [&] { return battery.read(); }, [&] { return loop.now(); }, [&] { return computerName.name(); }));
  WidgetHost host(loop, provider);
  WidgetReloadListener listener(bus, app.bundleIdentifier.value_or("Voltaro"));
  listener.onReload = [&](const std::string& kind) {
    if (kind == kWidgetKind) host.reloadTimelines();
  };

  WidgetWindow window(widgetFiles(widget));
  host.onEntry = [&](const BatteryEntry& entry) { window.showEntry(entry); };
  host.start();
  window.show();
  return application.exec();
}
