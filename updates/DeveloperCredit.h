#pragma once

#include <optional>
#include <string>

namespace voltaro {

// The developer credit under the settings: mark linking to the site, the name
// in capitals, and the version line.
struct DeveloperCredit {
  std::string name;    // upper case
  std::string site;    // the link; empty: the mark is not a link
  std::string domain;  // the site's host: accessible label and help text
  std::string line;    // "Voltaro · Version 1.2"

  bool operator==(const DeveloperCredit&) const = default;
};

// The version reads "1.0" when the build has none.
DeveloperCredit developerCredit(const std::string& name, const std::string& site,
                                const std::optional<std::string>& version);
// From the build settings.
DeveloperCredit buildDeveloperCredit();

}  // namespace voltaro
