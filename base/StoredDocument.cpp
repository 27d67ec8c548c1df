/*
 * Maps what one read of a regular file yields to a document status, and renames a file that cannot
 * be used out of the way. loadDocument in the header takes the same second step when its decoder
 * refuses the text.
 */
#include "base/StoredDocument.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Files.h"

namespace voltaro {

DocumentText readDocument(const std::filesystem::path& path, const Logger& log) {
  // The owner loads at start: the one folder scan for what a killed write left.
  removeStaleTemporaries(path);
  RegularFileRead read = readRegularFile(path);
  switch (read.outcome) {
    case RegularFileRead::Outcome::read:
      return DocumentText{DocumentStatus::loaded, std::move(read.text)};
    case RegularFileRead::Outcome::missing:
      return DocumentText{DocumentStatus::missing, {}};
    case RegularFileRead::Outcome::unavailable:
      log.error("Couldn't read %{public}s: %{public}s", path.string(), read.reason());
      return DocumentText{DocumentStatus::unavailable, {}};
    case RegularFileRead::Outcome::unreadable:
      break;
  }
  // unavailable has returned already, so only a file judged unreadable is renamed.
  setDocumentAside(path, read.reason(), log);
  return DocumentText{DocumentStatus::setAside, {}};
}

void setDocumentAside(const std::filesystem::path& path, std::string_view reason, const Logger& log) {
  log.error("Couldn't read %{public}s: %{public}s", path.string(), reason);
  std::filesystem::path aside = path;
  // += adds no separator: "a.json" becomes "a.json.damaged" in the same folder.
  aside += kDamagedSuffix;
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    log.error("Couldn't move %{public}s aside: %{public}s", path.string(), std::strerror(errno));
  }
}

}  // namespace voltaro
