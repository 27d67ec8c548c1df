#include "linux/alerts/FreedesktopNotificationCenter.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <utility>

namespace voltaro {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The freedesktop sound naming's name for an ordinary alert sound.
constexpr const char* kDefaultSoundName = "message-new-instant";
constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;
constexpr std::int32_t kServerDefaultExpiry = -1;

// What one bus call gave: a notification id for Notify, or the error text.
struct CallResult {
  std::optional<std::string> error;
  std::uint32_t id = 0;
};

std::string describe(const sd_bus_error& error, int code) {
  if (error.message != nullptr) return error.message;
  return std::strerror(-code);
}

}  // namespace

struct FreedesktopNotificationCenter::Bus {
  std::optional<std::string> address;
  sd_bus* bus = nullptr;

  ~Bus() {
    if (bus != nullptr) sd_bus_flush_close_unref(bus);
  }

  // Connects on first use and again after the connection was lost.
  std::optional<std::string> connect() {
    if (bus != nullptr && sd_bus_is_open(bus) > 0) return std::nullopt;
    if (bus != nullptr) bus = sd_bus_flush_close_unref(bus);
    int r = 0;
    if (address) {
      r = sd_bus_new(&bus);
      if (r >= 0) r = sd_bus_set_address(bus, address->c_str());
      if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
      if (r >= 0) r = sd_bus_start(bus);
    } else {
      r = sd_bus_open_user(&bus);
    }
    if (r >= 0) r = sd_bus_set_method_call_timeout(bus, kCallTimeoutMicroseconds);
    if (r < 0) {
      if (bus != nullptr) bus = sd_bus_flush_close_unref(bus);
      return std::string("Couldn't connect to the session bus: ") + std::strerror(-r);
    }
    return std::nullopt;
  }

  CallResult serverInformation() {
    if (auto error = connect()) return {error};
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus, kService, kPath, kInterface, "GetServerInformation", &error, &reply, "");
    CallResult result;
    if (r < 0) result.error = describe(error, r);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return result;
  }

  CallResult notify(const std::string& application, std::uint32_t replacesId, const UserNotification& notification) {
    if (auto error = connect()) return {error};
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = 0;
    if (notification.playsDefaultSound) {
      r = sd_bus_call_method(bus, kService, kPath, kInterface, "Notify", &error, &reply, "susssasa{sv}i",
                             application.c_str(), replacesId, "", notification.title.c_str(),
                             notification.body.c_str(), 0, 1, "sound-name", "s", kDefaultSoundName,
                             kServerDefaultExpiry);
    } else {
      r = sd_bus_call_method(bus, kService, kPath, kInterface, "Notify", &error, &reply, "susssasa{sv}i",
                             application.c_str(), replacesId, "", notification.title.c_str(),
                             notification.body.c_str(), 0, 0, kServerDefaultExpiry);
    }
    CallResult result;
    if (r < 0) {
      result.error = describe(error, r);
    } else if ((r = sd_bus_message_read(reply, "u", &result.id)) < 0) {
      result.error = std::string("Unexpected reply: ") + std::strerror(-r);
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return result;
  }

  CallResult close(std::uint32_t id) {
    if (auto error = connect()) return {error};
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(bus, kService, kPath, kInterface, "CloseNotification", &error, nullptr, "u", id);
    CallResult result;
    if (r < 0) result.error = describe(error, r);
    sd_bus_error_free(&error);
    return result;
  }
};

FreedesktopNotificationCenter::FreedesktopNotificationCenter(MainLoop& loop, std::optional<std::string> busAddress,
                                                             std::string applicationName)
    : loop_(loop), bus_(std::make_shared<Bus>()), applicationName_(std::move(applicationName)) {
  bus_->address = std::move(busAddress);
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() = default;

template <typename Result>
void FreedesktopNotificationCenter::enqueue(std::function<std::function<Result()>()> prepare,
                                            std::function<void(Result)> finish) {
  pending_.push_back([this, prepare = std::move(prepare), finish = std::move(finish)]() mutable {
    loop_.runInBackground<Result>(prepare(), lifetime_.guard([this, finish = std::move(finish)](Result result) {
                                    finish(std::move(result));
                                    isCalling_ = false;
                                    startNext();
                                  }));
  });
  startNext();
}

void FreedesktopNotificationCenter::startNext() {
  if (isCalling_ || pending_.empty()) return;
  isCalling_ = true;
  auto next = std::move(pending_.front());
  pending_.pop_front();
  next();
}

void FreedesktopNotificationCenter::requestAuthorization(
    std::function<void(bool granted, std::optional<std::string> error)> done) {
  // There is nothing to ask on this desktop: a server that answers shows them.
  enqueue<CallResult>([bus = bus_] { return std::function<CallResult()>([bus] { return bus->serverInformation(); }); },
                      [done = std::move(done)](CallResult result) { done(!result.error, result.error); });
}

void FreedesktopNotificationCenter::authorizationStatus(std::function<void(NotificationAuthorization)> done) {
  enqueue<CallResult>([bus = bus_] { return std::function<CallResult()>([bus] { return bus->serverInformation(); }); },
                      [done = std::move(done)](CallResult result) {
                        done(result.error ? NotificationAuthorization::notDetermined
                                          : NotificationAuthorization::authorized);
                      });
}

void FreedesktopNotificationCenter::add(const UserNotification& notification, ErrorCallback done) {
  // The server id is looked up when the call starts: an earlier post of the
  // same identifier may still be on its way.
  enqueue<CallResult>(
      [this, notification] {
        const auto it = serverIds_.find(notification.identifier);
        const std::uint32_t replacesId = it == serverIds_.end() ? 0 : it->second;
        return std::function<CallResult()>([bus = bus_, application = applicationName_, replacesId, notification] {
          return bus->notify(application, replacesId, notification);
        });
      },
      [this, identifier = notification.identifier, done = std::move(done)](CallResult result) {
        if (!result.error) serverIds_[identifier] = result.id;
        if (done) done(result.error);
      });
}

void FreedesktopNotificationCenter::removeDelivered(const std::vector<std::string>& identifiers) {
  for (const std::string& identifier : identifiers) {
    enqueue<CallResult>(
        [this, identifier] {
          const auto it = serverIds_.find(identifier);
          if (it == serverIds_.end()) return std::function<CallResult()>([] { return CallResult{}; });
          const std::uint32_t id = it->second;
          serverIds_.erase(it);
          // A notification the user already dismissed may be gone: nothing to report.
          return std::function<CallResult()>([bus = bus_, id] { return bus->close(id); });
        },
        [](CallResult) {});
  }
}

void FreedesktopNotificationCenter::setPresentationHandler(PresentationHandler handler) {
  presentationHandler_ = std::move(handler);
}

}  // namespace voltaro
