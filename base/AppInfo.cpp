/*
 * Each call fills a new AppInfo from the build's constants; the widget's differs only in its
 * identifier.
 */
#include "base/AppInfo.h"

namespace voltaro {

AppInfo applicationInfo() {
  return AppInfo{VOLTARO_BUNDLE_IDENTIFIER, VOLTARO_SHORT_VERSION, VOLTARO_GROUP_IDENTIFIER};
}

AppInfo widgetInfo() {
  AppInfo info = applicationInfo();
  info.bundleIdentifier = std::string(VOLTARO_BUNDLE_IDENTIFIER) + ".widget";
  return info;
}

}  // namespace voltaro
