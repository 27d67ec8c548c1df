#include "tools/probe/GroupFolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace voltaro::probe {
namespace {

// A rename over a document is IN_MOVED_TO; an in-place write IN_CLOSE_WRITE.
constexpr std::uint32_t kFolderEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kParentEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

}  // namespace

std::unique_ptr<GroupFolderWatch> GroupFolderWatch::create(std::filesystem::path folder,
                                                           std::set<std::string> fileNames) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<GroupFolderWatch> watch(new GroupFolderWatch(fd, std::move(folder), std::move(fileNames)));
  if (!watch->arm()) return nullptr;
  return watch;
}

GroupFolderWatch::GroupFolderWatch(int fd, std::filesystem::path folder, std::set<std::string> fileNames)
    : fd_(fd), folder_(std::move(folder)), fileNames_(std::move(fileNames)) {}

GroupFolderWatch::~GroupFolderWatch() { ::close(fd_); }

bool GroupFolderWatch::arm() {
  if (folderWatch_ >= 0) ::inotify_rm_watch(fd_, folderWatch_);
  if (parentWatch_ >= 0) ::inotify_rm_watch(fd_, parentWatch_);
  folderWatch_ = ::inotify_add_watch(fd_, folder_.c_str(), kFolderEvents);
  if (folderWatch_ >= 0) {
    parentWatch_ = -1;
    return true;
  }
  parentWatch_ = ::inotify_add_watch(fd_, folder_.parent_path().c_str(), kParentEvents);
  return parentWatch_ >= 0;
}

bool GroupFolderWatch::readChanges() {
  bool changed = false;
  bool rearm = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length <= 0) break;
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
      inotify_event event;
      std::memcpy(&event, buffer + offset, sizeof event);
      const char* name = event.len > 0 ? buffer + offset + sizeof(inotify_event) : "";
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        changed = true;  // events were lost: assume the worst
      } else if (event.wd == folderWatch_) {
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          changed = rearm = true;
        } else if (fileNames_.contains(name)) {
          changed = true;
        }
      } else if (event.wd == parentWatch_ && folder_.filename() == name) {
        changed = rearm = true;
      }
    }
  }
  if (rearm) arm();
  return changed;
}

}  // namespace voltaro::probe
