/*
 * Talks to systemd over the system D-Bus to read, enable and start one unit, and to hear when unit
 * files change. status() and registerService() each open a connection of their own that closes on
 * return, so they need no loop. observeChanges() keeps a separate, lasting connection in a
 * Listener that the main loop drives. The single-shot requests go through call(), where an empty
 * result means success and text means failure.
 */
#include "linux/system/SystemdHelperService.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>

#include "base/AppInfo.h"
#include "linux/SdBusWatch.h"

namespace voltaro {
namespace {

constexpr const char* kSystemd = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManager = "org.freedesktop.systemd1.Manager";

// Flushing before closing sends out messages still queued on the connection; a plain unref could
// drop them.
struct BusDeleter {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPointer = std::unique_ptr<sd_bus, BusDeleter>;

BusPointer openSystemBus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return nullptr;
  return BusPointer(bus);
}

// One method call; its failure as a description, or none.
std::optional<std::string> call(sd_bus* bus, const char* method, sd_bus_message** reply, const char* types,
                                auto... args) {
  // The error starts as null so that it can be tested and freed below even when the call succeeds
  // and sets nothing.
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int result = sd_bus_call_method(bus, kSystemd, kManagerPath, kManager, method, &error, reply, types, args...);
  std::optional<std::string> failure;
  // The text is copied into the string before the error that owns it is freed. Without a D-Bus
  // error, sd-bus returns a negative errno: -13 becomes strerror(13), "Permission denied".
  if (result < 0) failure = sd_bus_error_is_set(&error) ? error.message : std::strerror(-result);
  sd_bus_error_free(&error);
  return failure;
}

constexpr const char* kUnitFilesChangedMatch =
    "type='signal',sender='org.freedesktop.systemd1',path='/org/freedesktop/systemd1',"
    "interface='org.freedesktop.systemd1.Manager',member='UnitFilesChanged'";

}  // namespace

// Ends in reverse order of setup: the watch works on the bus, and the match belongs to it, so the
// bus goes last. Both sd-bus calls accept null, which lets observeChanges() drop a half-built
// Listener at any step.
struct SystemdHelperService::Listener {
  ~Listener() {
    watch.reset();
    sd_bus_slot_unref(match);
    sd_bus_flush_close_unref(bus);
  }
  sd_bus* bus = nullptr;
  sd_bus_slot* match = nullptr;
  std::unique_ptr<SdBusWatch> watch;
  std::function<void()> onChange;
};

SystemdHelperService::SystemdHelperService(std::string unit, MainLoop* loop) : unit_(std::move(unit)), loop_(loop) {}

SystemdHelperService::~SystemdHelperService() = default;

void SystemdHelperService::observeChanges(std::function<void()> onChange) {
  // A later call swaps only the callback; the connection and its match stay as they are.
  if (listener_) {
    listener_->onChange = std::move(onChange);
    return;
  }
  if (!loop_) return;
  auto listener = std::make_unique<Listener>();
  if (sd_bus_open_system(&listener->bus) < 0) return;
  // systemd sends it to every client after `systemctl enable` or `disable`.
  auto onSignal = [](sd_bus_message*, void* userdata, sd_bus_error*) {
    auto* self = static_cast<Listener*>(userdata);
    if (self->onChange) self->onChange();
    return 0;
  };
  // The match keeps the Listener's raw address. It stays valid when the unique_ptr moves into
  // listener_, because the object itself doesn't move.
  if (sd_bus_add_match(listener->bus, &listener->match, kUnitFilesChangedMatch, onSignal, listener.get()) < 0) {
    log_.error("Couldn't follow the helper's unit: no match on the system bus");
    return;
  }
  listener->onChange = std::move(onChange);
  listener->watch = std::make_unique<SdBusWatch>(*loop_, listener->bus);
  listener->watch->update();
  listener_ = std::move(listener);
}

std::string helperSocketUnit() { return applicationInfo().bundleIdentifier.value_or("voltaro") + ".lowpower.socket"; }

ServiceStatus serviceStatusFromUnitFileState(std::string_view state) {
  if (state == "enabled" || state == "enabled-runtime") return ServiceStatus::enabled;
  return ServiceStatus::requiresApproval;
}

ServiceStatus SystemdHelperService::status() const {
  BusPointer bus = openSystemBus();
  if (!bus) return ServiceStatus::notFound;
  sd_bus_message* reply = nullptr;
  if (call(bus.get(), "GetUnitFileState", &reply, "s", unit_.c_str())) return ServiceStatus::notFound;
  const char* state = nullptr;
  ServiceStatus status = ServiceStatus::notFound;
  // The state text points into the reply, so it is translated before the reply is released.
  if (sd_bus_message_read(reply, "s", &state) >= 0) status = serviceStatusFromUnitFileState(state);
  sd_bus_message_unref(reply);
  return status;
}

Status SystemdHelperService::registerService() {
  BusPointer bus = openSystemBus();
  if (!bus) return Status::failure("The system bus is not available");
  // For "asbb", sd-bus takes the array as its length, 1, followed by that many strings; the two
  // zeros are the booleans.
  sd_bus_message* reply = nullptr;
  // EnableUnitFiles(files, runtime = false, force = false)
  if (auto failure = call(bus.get(), "EnableUnitFiles", &reply, "asbb", 1, unit_.c_str(), 0, 0)) {
    return Status::failure(*failure);
  }
  sd_bus_message_unref(reply);
  reply = nullptr;
  // With "replace", the start job takes the place of a conflicting queued one. Success means that
  // systemd accepted the job, not that the unit is already running. If this step fails, the unit
  // stays enabled.
  if (auto failure = call(bus.get(), "StartUnit", &reply, "ss", unit_.c_str(), "replace")) {
    return Status::failure(*failure);
  }
  sd_bus_message_unref(reply);
  return Status::success();
}

std::string SystemdHelperService::approvalCommand() const { return "sudo systemctl enable --now " + unit_; }

void SystemdHelperService::openApprovalSettings() {
  std::string command = approvalCommand();
  log_.log("The helper needs an administrator: %{public}s", command);
  if (onApprovalCommand) onApprovalCommand(command);
}

}  // namespace voltaro
