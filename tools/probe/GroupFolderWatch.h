#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace voltaro::probe {

// Watches the shared group folder through inotify for its documents being
// replaced (they are written to a temporary file and renamed over), written
// or removed. While the folder does not exist, its nearest existing ancestor
// is watched for the next folder on the way to appear, down to the folder
// itself. Other files in the folder (the writer's temporaries) are not changes.
class GroupFolderWatch {
 public:
  // None when inotify is unavailable or no folder on the way can be watched.
  static std::unique_ptr<GroupFolderWatch> create(std::filesystem::path folder, std::set<std::string> fileNames);
  ~GroupFolderWatch();
  GroupFolderWatch(const GroupFolderWatch&) = delete;
  GroupFolderWatch& operator=(const GroupFolderWatch&) = delete;

  // Readable when events are waiting; hand it to the loop.
  int descriptor() const { return fd_; }
  // Reads every waiting event without blocking; true when one of them
  // changed a document or the folder itself (appeared, vanished).
  bool readChanges();

 private:
  GroupFolderWatch(int fd, std::filesystem::path folder, std::set<std::string> fileNames);
  // Watches the folder when it exists, else its nearest existing ancestor.
  bool arm();
  std::filesystem::path nextStep() const;

  int fd_;
  std::filesystem::path folder_;
  std::set<std::string> fileNames_;
  int folderWatch_ = -1;
  int ancestorWatch_ = -1;
  std::filesystem::path ancestor_;  // what ancestorWatch_ watches
};

}  // namespace voltaro::probe
