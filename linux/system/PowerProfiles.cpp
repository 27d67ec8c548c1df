/*
 * Reads, sets and follows the active power profile through sd-bus. PowerProfilesClient wraps one
 * bus connection; PowerProfilesLowPowerState uses one for questions and, once observed, a second
 * for signals. A signal goes from the bus match through the handler to profileChanged, which
 * renews the kept profile and then tells the observer. Until listening works, each question goes
 * to the daemon.
 */
#include "linux/system/PowerProfiles.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>

#include "linux/SdBusWatch.h"

namespace voltaro {
namespace {

constexpr const char* kService = "net.hadess.PowerProfiles";
constexpr const char* kPath = "/net/hadess/PowerProfiles";
constexpr const char* kInterface = "net.hadess.PowerProfiles";
// PropertiesChanged names the interface concerned in its first argument, which this rule does not
// test; the handler does.
constexpr const char* kChangeMatch =
    "type='signal',sender='net.hadess.PowerProfiles',path='/net/hadess/PowerProfiles',"
    "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'";

// Reads the string entry `name` of one a{sv} dictionary; the message stands
// after it.
std::optional<std::string> readStringEntry(sd_bus_message* reply, const char* name) {
  std::optional<std::string> profile;
  while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(reply, "s", &key) < 0) return std::nullopt;
    const char* value = nullptr;
    // A value that isn't a string can't be entered and is skipped like an entry of another name,
    // so the loop goes on with the next one.
    if (std::strcmp(key, name) == 0 && sd_bus_message_enter_container(reply, SD_BUS_TYPE_VARIANT, "s") > 0) {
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
  // The watch goes first, while the bus it uses still exists, then the match, then the connection.
  ~Bus() {
    watch.reset();
    sd_bus_slot_unref(match);
    sd_bus_flush_close_unref(bus);
  }
  sd_bus* bus = nullptr;
  sd_bus_slot* match = nullptr;
  std::unique_ptr<SdBusWatch> watch;
  std::function<void(std::optional<std::string>)> onActiveProfile;
};

std::unique_ptr<PowerProfilesClient> PowerProfilesClient::connect() {
  auto bus = std::make_unique<Bus>();
  if (sd_bus_open_system(&bus->bus) < 0) return nullptr;
  // make_unique can't reach the private constructor.
  return std::unique_ptr<PowerProfilesClient>(new PowerProfilesClient(std::move(bus)));
}

PowerProfilesClient::PowerProfilesClient(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}
// Defined here because deleting the Bus needs its full type, which the header only declares.
PowerProfilesClient::~PowerProfilesClient() = default;

std::optional<std::string> PowerProfilesClient::activeProfile() {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char* value = nullptr;
  int result = sd_bus_get_property_string(bus_->bus, kService, kPath, kInterface, "ActiveProfile", &error, &value);
  sd_bus_error_free(&error);
  if (result < 0 || value == nullptr) return std::nullopt;
  // sd-bus allocates the string for the caller, so it is copied and then freed.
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
  // The reply is an array of dictionaries, one per profile: three with a Profile entry give three
  // names, and one without is left out.
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "a{sv}") > 0) {
    names.emplace();
    while (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{sv}") > 0) {
      if (std::optional<std::string> name = readStringEntry(reply, "Profile")) names->push_back(*name);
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
    // Made before the error is freed, since the message belongs to it.
    status = Status::failure(sd_bus_error_is_set(&error) ? error.message : std::strerror(-result));
  }
  sd_bus_error_free(&error);
  return status;
}

bool PowerProfilesClient::listenForChanges(MainLoop& loop,
                                           std::function<void(std::optional<std::string>)> onActiveProfile) {
  // A second call fails and leaves the first listener in place.
  if (bus_->match) return false;
  // PropertiesChanged: the interface, the changed a{sv}, the invalidated names.
  auto onSignal = [](sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* bus = static_cast<Bus*>(userdata);
    const char* interface = nullptr;
    if (sd_bus_message_read(message, "s", &interface) < 0 || std::strcmp(interface, kInterface) != 0) return 0;
    std::optional<std::string> profile;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") > 0) {
      profile = readStringEntry(message, "ActiveProfile");
      sd_bus_message_exit_container(message);
    }
    // The message is read in order, so this list is reached after leaving the dictionary. It
    // matters when the daemon names the property without its new value; the callback then gets
    // none.
    bool invalidated = false;
    if (!profile && sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "s") > 0) {
      const char* name = nullptr;
      while (sd_bus_message_read(message, "s", &name) > 0) invalidated = invalidated || std::strcmp(name, "ActiveProfile") == 0;
      sd_bus_message_exit_container(message);
    }
    if ((profile || invalidated) && bus->onActiveProfile) bus->onActiveProfile(profile);
    return 0;
  };
  // The handler gets the Bus itself, whose address stays the same for the client's life.
  if (sd_bus_add_match(bus_->bus, &bus_->match, kChangeMatch, onSignal, bus_.get()) < 0) return false;
  bus_->onActiveProfile = std::move(onActiveProfile);
  bus_->watch = std::make_unique<SdBusWatch>(loop, bus_->bus);
  bus_->watch->update();
  return true;
}

PowerProfilesLowPowerState::PowerProfilesLowPowerState(MainLoop& loop)
    : loop_(loop), client_(PowerProfilesClient::connect()) {}

PowerProfilesLowPowerState::~PowerProfilesLowPowerState() = default;

bool PowerProfilesLowPowerState::isLowPowerModeEnabled() const {
  // An unknown profile equals no name, so it counts as off.
  if (listener_) return activeProfile_ == std::string(kPowerSaverProfile);
  return client_ && client_->activeProfile() == std::string(kPowerSaverProfile);
}

void PowerProfilesLowPowerState::observeChanges(std::function<void()> onChange) {
  onChange_ = std::move(onChange);
  // Calling again replaces the callback and keeps the listener. After a failed attempt the
  // listener is null, so questions still go to the daemon and a later call tries again.
  if (listener_ || !client_) return;
  listener_ = PowerProfilesClient::connect();
  // Listening first, then reading: a change in between is not lost.
  if (!listener_ ||
      !listener_->listenForChanges(loop_, [this](std::optional<std::string> profile) { profileChanged(profile); })) {
    listener_.reset();
    return;
  }
  activeProfile_ = client_->activeProfile();
}

void PowerProfilesLowPowerState::profileChanged(std::optional<std::string> profile) {
  // client_ is set here, as listening doesn't start without it. If the daemon doesn't answer, the
  // profile becomes none. It is stored before the callback runs, so the observer sees the new
  // state.
  activeProfile_ = profile ? profile : client_->activeProfile();
  if (onChange_) onChange_();
}

}  // namespace voltaro
