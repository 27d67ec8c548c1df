#include "linux/system/PowerProfiles.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace voltaro {
namespace {

constexpr const char* kService = "net.hadess.PowerProfiles";
constexpr const char* kPath = "/net/hadess/PowerProfiles";
constexpr const char* kInterface = "net.hadess.PowerProfiles";
constexpr const char* kChangeMatch =
    "type='signal',sender='net.hadess.PowerProfiles',path='/net/hadess/PowerProfiles',"
    "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'";
constexpr double kMicrosecondsPerSecond = 1e6;

std::uint64_t monotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

// Reads the "Profile" entry of one a{sv} dictionary; the reply stands after it.
std::optional<std::string> readProfileEntry(sd_bus_message* reply) {
  std::optional<std::string> profile;
  while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(reply, "s", &key) < 0) return std::nullopt;
    const char* value = nullptr;
    if (std::strcmp(key, "Profile") == 0 && sd_bus_message_enter_container(reply, SD_BUS_TYPE_VARIANT, "s") > 0) {
      if (sd_bus_message_read(reply, "s", &value) < 0) return std::nullopt;
      profile = value;
      sd_bus_message_exit_container(reply);
    } else if (sd_bus_message_skip(reply, "v") < 0) {
      return std::nullopt;
    }
    sd_bus_message_exit_container(reply);
  }
  return profile;
}

}  // namespace

struct PowerProfilesClient::Bus {
  ~Bus() {
    sd_bus_slot_unref(match);
    sd_bus_flush_close_unref(bus);
  }
  sd_bus* bus = nullptr;
  sd_bus_slot* match = nullptr;
  bool changed = false;
};

std::unique_ptr<PowerProfilesClient> PowerProfilesClient::connect() {
  auto bus = std::make_unique<Bus>();
  if (sd_bus_open_system(&bus->bus) < 0) return nullptr;
  return std::unique_ptr<PowerProfilesClient>(new PowerProfilesClient(std::move(bus)));
}

PowerProfilesClient::PowerProfilesClient(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}
PowerProfilesClient::~PowerProfilesClient() = default;

std::optional<std::string> PowerProfilesClient::activeProfile() {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char* value = nullptr;
  int result = sd_bus_get_property_string(bus_->bus, kService, kPath, kInterface, "ActiveProfile", &error, &value);
  sd_bus_error_free(&error);
  if (result < 0 || value == nullptr) return std::nullopt;
  std::string profile(value);
  std::free(value);
  return profile;
}

std::optional<std::vector<std::string>> PowerProfilesClient::profiles() {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int result = sd_bus_get_property(bus_->bus, kService, kPath, kInterface, "Profiles", &error, &reply, "aa{sv}");
  sd_bus_error_free(&error);
  if (result < 0) return std::nullopt;
  std::optional<std::vector<std::string>> names;
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "a{sv}") > 0) {
    names.emplace();
    while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{sv}") > 0) {
      if (std::optional<std::string> name = readProfileEntry(reply)) names->push_back(*name);
      sd_bus_message_exit_container(reply);
    }
  }
  sd_bus_message_unref(reply);
  return names;
}

Status PowerProfilesClient::setActiveProfile(const std::string& profile) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int result =
      sd_bus_set_property(bus_->bus, kService, kPath, kInterface, "ActiveProfile", &error, "s", profile.c_str());
  Status status = Status::success();
  if (result < 0) {
    status = Status::failure(sd_bus_error_is_set(&error) ? error.message : std::strerror(-result));
  }
  sd_bus_error_free(&error);
  return status;
}

bool PowerProfilesClient::listenForChanges() {
  if (bus_->match) return true;
  auto onSignal = [](sd_bus_message*, void* userdata, sd_bus_error*) {
    static_cast<Bus*>(userdata)->changed = true;
    return 0;
  };
  return sd_bus_add_match(bus_->bus, &bus_->match, kChangeMatch, onSignal, bus_.get()) >= 0;
}

std::optional<bool> PowerProfilesClient::waitForChange(double timeoutSeconds) {
  if (!listenForChanges()) return std::nullopt;
  bus_->changed = false;
  std::uint64_t deadline =
      monotonicMicroseconds() + static_cast<std::uint64_t>(timeoutSeconds * kMicrosecondsPerSecond);
  while (!bus_->changed) {
    int processed = sd_bus_process(bus_->bus, nullptr);
    if (processed < 0) return std::nullopt;
    if (processed > 0) continue;
    std::uint64_t now = monotonicMicroseconds();
    if (now >= deadline) break;
    if (sd_bus_wait(bus_->bus, deadline - now) < 0) return std::nullopt;
  }
  return bus_->changed;
}

PowerProfilesLowPowerState::PowerProfilesLowPowerState(MainLoop& loop, double watchRoundSeconds)
    : loop_(loop), watchRoundSeconds_(watchRoundSeconds), client_(PowerProfilesClient::connect()) {}

PowerProfilesLowPowerState::~PowerProfilesLowPowerState() = default;

bool PowerProfilesLowPowerState::isLowPowerModeEnabled() const {
  return client_ && client_->activeProfile() == std::string(kPowerSaverProfile);
}

void PowerProfilesLowPowerState::observeChanges(std::function<void()> onChange) {
  onChange_ = std::move(onChange);
  if (isWatching_) return;
  watcher_ = PowerProfilesClient::connect();
  if (!watcher_ || !watcher_->listenForChanges()) return;
  isWatching_ = true;
  watch();
}

void PowerProfilesLowPowerState::watch() {
  // The watcher is shared with the work so a wait in flight outlives us safely.
  std::shared_ptr<PowerProfilesClient> watcher = watcher_;
  double seconds = watchRoundSeconds_;
  auto done = [this](std::optional<bool> changed) {
    if (!changed) {
      // The bus is gone; a later observeChanges starts over.
      isWatching_ = false;
      return;
    }
    if (*changed && onChange_) onChange_();
    watch();
  };
  loop_.runInBackground<std::optional<bool>>([watcher, seconds] { return watcher->waitForChange(seconds); },
                                             lifetime_.guard(done));
}

}  // namespace voltaro
