#include "linux/alerts/FreedesktopNotificationCenter.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <utility>

#include "linux/SdBusWatch.h"

namespace voltaro {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The freedesktop sound naming's name for an ordinary alert sound.
constexpr const char* kDefaultSoundName = "message-new-instant";
constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;
constexpr std::int32_t kServerDefaultExpiry = -1;
// Any change of the server's owner: it left, or another took its place.
constexpr const char* kServerOwnerMatch =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
    "member='NameOwnerChanged',arg0='org.freedesktop.Notifications'";

}  // namespace

// What a call gave: a notification id for Notify, or the error text.
struct FreedesktopNotificationCenter::Result {
  std::optional<std::string> error;
  std::uint32_t id = 0;
};

// A method call to make: its name and a function that appends its arguments.
// An empty call answers at once with no error.
struct FreedesktopNotificationCenter::Call {
  const char* method = nullptr;
  std::function<int(sd_bus_message*)> appendArguments;
  bool readsId = false;
  bool asksForServer = false;  // its answer says whether a server is there
};

struct FreedesktopNotificationCenter::Bus {
  explicit Bus(MainLoop& mainLoop) : loop(mainLoop) {}
  ~Bus() { close(); }

  void close() {
    watch.reset();
    hasServer = false;
    if (bus != nullptr) bus = sd_bus_flush_close_unref(bus);
  }

  // Connects on first use and again after the connection was lost.
  std::optional<std::string> connect() {
    if (bus != nullptr && sd_bus_is_open(bus) > 0) return std::nullopt;
    close();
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
    // Sent before any call, so a change after a server answered is always seen.
    if (r >= 0) {
      r = sd_bus_add_match_async(
          bus, nullptr, kServerOwnerMatch,
          [](sd_bus_message*, void* userdata, sd_bus_error*) {
            static_cast<Bus*>(userdata)->hasServer = false;
            return 0;
          },
          nullptr, this);
    }
    if (r < 0) {
      close();
      return std::string("Couldn't connect to the session bus: ") + std::strerror(-r);
    }
    watch = std::make_unique<SdBusWatch>(loop, bus);
    return std::nullopt;
  }

  MainLoop& loop;  // non-owned
  std::optional<std::string> address;
  sd_bus* bus = nullptr;
  std::unique_ptr<SdBusWatch> watch;
  // A server answered on this connection and its name has not changed owner
  // since: the authorization status needs no call.
  bool hasServer = false;
};

namespace {

// Held by the call's slot; sd-bus frees it with the slot once the reply (or
// the connection's end) was handled.
struct ReplyHandler {
  std::function<void(sd_bus_message*)> onReply;
};

}  // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(MainLoop& loop, std::optional<std::string> busAddress,
                                                             std::string applicationName)
    : loop_(loop), bus_(std::make_shared<Bus>(loop)), applicationName_(std::move(applicationName)) {
  bus_->address = std::move(busAddress);
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter() = default;

void FreedesktopNotificationCenter::enqueue(std::function<Call()> prepare, std::function<void(const Result&)> finish) {
  pending_.emplace_back(std::move(prepare), std::move(finish));
  startNext();
}

void FreedesktopNotificationCenter::startNext() {
  if (isCalling_ || pending_.empty()) return;
  isCalling_ = true;
  auto [prepare, finish] = std::move(pending_.front());
  pending_.pop_front();
  const Call call = prepare();
  // Answers go through the loop, never inside the asking call or inside the
  // bus's own processing, so the next call may reconnect freely.
  auto answer = [this, finish = std::move(finish)](Result result) {
    loop_.post(lifetime_.guard([this, finish, result = std::move(result)] {
      finish(result);
      finished();
    }));
  };
  if (call.method == nullptr) return answer(Result{});
  if (auto error = bus_->connect()) return answer(Result{error, 0});

  sd_bus_message* message = nullptr;
  int r = sd_bus_message_new_method_call(bus_->bus, &message, kService, kPath, kInterface, call.method);
  if (r >= 0) r = call.appendArguments(message);
  auto* handler = new ReplyHandler{
      [answer, readsId = call.readsId, asksForServer = call.asksForServer, bus = bus_.get()](sd_bus_message* reply) {
        Result result;
        if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
          result.error = error->message != nullptr ? error->message : error->name;
        } else if (int read = readsId ? sd_bus_message_read(reply, "u", &result.id) : 0; read < 0) {
          result.error = std::string("Unexpected reply: ") + std::strerror(-read);
        }
        // Here, in the order the bus delivered it, not when the answer is run.
        if (asksForServer) bus->hasServer = !result.error;
        answer(std::move(result));
      }};
  sd_bus_slot* slot = nullptr;
  if (r >= 0) {
    r = sd_bus_call_async(
        bus_->bus, &slot, message,
        [](sd_bus_message* reply, void* userdata, sd_bus_error*) {
          static_cast<ReplyHandler*>(userdata)->onReply(reply);
          return 0;
        },
        handler, 0);
  }
  sd_bus_message_unref(message);
  if (r < 0) {
    delete handler;
    return answer(Result{std::string("Couldn't call the notification server: ") + std::strerror(-r), 0});
  }
  sd_bus_slot_set_destroy_callback(slot, [](void* userdata) { delete static_cast<ReplyHandler*>(userdata); });
  sd_bus_slot_set_floating(slot, 1);
  sd_bus_slot_unref(slot);
  bus_->watch->update();
}

void FreedesktopNotificationCenter::finished() {
  isCalling_ = false;
  startNext();
}

void FreedesktopNotificationCenter::requestAuthorization(
    std::function<void(bool granted, std::optional<std::string> error)> done) {
  // There is nothing to ask on this desktop: a server that answers shows them.
  enqueue(
      [] {
        return Call{"GetServerInformation", [](sd_bus_message*) { return 0; }, false, true};
      },
      [done = std::move(done)](const Result& result) { done(!result.error, result.error); });
}

void FreedesktopNotificationCenter::authorizationStatus(std::function<void(NotificationAuthorization)> done) {
  // Asked at every update: while the server that answered stays, the answer
  // stands without a round trip that would wake it and us.
  enqueue(
      [this] {
        if (bus_->hasServer && sd_bus_is_open(bus_->bus) > 0) return Call{};
        return Call{"GetServerInformation", [](sd_bus_message*) { return 0; }, false, true};
      },
      [done = std::move(done)](const Result& result) {
        done(result.error ? NotificationAuthorization::notDetermined : NotificationAuthorization::authorized);
      });
}

void FreedesktopNotificationCenter::add(const UserNotification& notification, ErrorCallback done) {
  // The server id is looked up when the call starts: an earlier post of the
  // same identifier may still be on its way.
  enqueue(
      [this, notification] {
        const auto it = serverIds_.find(notification.identifier);
        const std::uint32_t replacesId = it == serverIds_.end() ? 0 : it->second;
        return Call{"Notify",
                    [application = applicationName_, replacesId, notification](sd_bus_message* m) {
                      if (notification.playsDefaultSound) {
                        return sd_bus_message_append(m, "susssasa{sv}i", application.c_str(), replacesId, "",
                                                     notification.title.c_str(), notification.body.c_str(), 0, 1,
                                                     "sound-name", "s", kDefaultSoundName, kServerDefaultExpiry);
                      }
                      return sd_bus_message_append(m, "susssasa{sv}i", application.c_str(), replacesId, "",
                                                   notification.title.c_str(), notification.body.c_str(), 0, 0,
                                                   kServerDefaultExpiry);
                    },
                    true};
      },
      [this, identifier = notification.identifier, done = std::move(done)](const Result& result) {
        if (!result.error) serverIds_[identifier] = result.id;
        if (done) done(result.error);
      });
}

void FreedesktopNotificationCenter::removeDelivered(const std::vector<std::string>& identifiers) {
  for (const std::string& identifier : identifiers) {
    enqueue(
        [this, identifier] {
          const auto it = serverIds_.find(identifier);
          if (it == serverIds_.end()) return Call{};
          const std::uint32_t id = it->second;
          serverIds_.erase(it);
          // A notification the user already dismissed may be gone: nothing to report.
          return Call{"CloseNotification", [id](sd_bus_message* m) { return sd_bus_message_append(m, "u", id); }};
        },
        [](const Result&) {});
  }
}

void FreedesktopNotificationCenter::setPresentationHandler(PresentationHandler handler) {
  presentationHandler_ = std::move(handler);
}

}  // namespace voltaro
