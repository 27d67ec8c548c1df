#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/AppInfo.h"
#include "base/DiskSync.h"
#include "base/Status.h"
#include "model/AppSettings.h"
#include "model/MacSnapshot.h"

// The folder both deliverables share: $XDG_DATA_HOME/<group identifier>. The
// application writes its documents there atomically (0600 files in a 0700
// folder); readers never see half a file and fall back to defaults for
// anything missing or unreadable.

namespace voltaro {

inline constexpr std::string_view kSnapshotFileName = "Snapshot.json";
inline constexpr std::string_view kSettingsFileName = "Settings.json";

// None without a usable group identifier (missing, empty or not a single
// folder name) or without a data folder.
std::optional<std::filesystem::path> groupContainer(const AppInfo& info);

// The stored document, or its defaults. One that cannot be read or decoded is
// logged and moved aside to "<name>.damaged" (see base/StoredDocument.h).
// For the application only, which writes them.
AppSettings loadSettings(const AppInfo& info);
MacSnapshot loadSnapshot(const AppInfo& info);

// The same for a program that only reads the store (the widget): a damaged
// document reads as the defaults, silently, and stays as it is for the
// application to find.
AppSettings peekSettings(const AppInfo& info);
MacSnapshot peekSnapshot(const AppInfo& info);

// Creates the container when needed and replaces `fileName` in it in one step.
// Fails without a container ("No such file or directory") or when a number
// cannot be written as JSON; the previous file then stays.
// With `sync`, a document written for the first time is then flushed to disk
// (file and folder) on the loop's workers; without, nothing waits for the disk.
Status saveToGroup(const AppSettings& settings, std::string_view fileName, const AppInfo& info);
Status saveToGroup(const MacSnapshot& snapshot, std::string_view fileName, const AppInfo& info);
Status saveToGroup(const AppSettings& settings, std::string_view fileName, const AppInfo& info, DiskSync& sync);
Status saveToGroup(const MacSnapshot& snapshot, std::string_view fileName, const AppInfo& info, DiskSync& sync);

}  // namespace voltaro
