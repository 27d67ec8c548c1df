/*
 * Builds the credit's texts from a name, a site and an optional version; the site is kept whole as
 * the link and cut down to its host for the label.
 */
#include "updates/DeveloperCredit.h"

#include "base/AppInfo.h"

namespace voltaro {

namespace {

std::string hostOf(const std::string& site) {
  std::string rest = site;
  if (const auto scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
  // A port stays in the result; without any of the three characters the whole rest is the host.
  return rest.substr(0, rest.find_first_of("/?#"));
}

}  // namespace

DeveloperCredit developerCredit(const std::string& name, const std::string& site,
                                const std::optional<std::string>& version) {
  DeveloperCredit credit;
  // Only ASCII letters change, so the bytes of a UTF-8 "é" pass through intact.
  for (char c : name) credit.name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  credit.site = site;
  credit.domain = hostOf(site);
  credit.line = "Voltaro \u00B7 Version " + (version && !version->empty() ? *version : std::string("1.0"));
  return credit;
}

DeveloperCredit buildDeveloperCredit() {
  return developerCredit(VOLTARO_DEVELOPER_NAME, VOLTARO_DEVELOPER_SITE, applicationInfo().shortVersion);
}

}  // namespace voltaro
