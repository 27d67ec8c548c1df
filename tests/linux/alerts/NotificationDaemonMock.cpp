/*
 * Runs a private bus daemon and a mocked notification server as child processes, and reads back
 * the calls the server received. The constructor learns the bus address from the daemon's output,
 * and the server is then started with that address in its environment. Starting and stopping both
 * wait until the bus confirms that the server's name has come or gone. Queries open a connection
 * of their own and close it before returning, so no connection is kept between calls. Recorded
 * arguments are turned into text by a recursive reader that walks the reply message.
 */
#include "tests/linux/alerts/NotificationDaemonMock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include "tests/support/PrivateSessionBus.h"

extern char** environ;

namespace voltaro::testing {
namespace {

// Bounds the wait for each byte of the daemon's address and, separately, each wait for the
// server's name.
constexpr int kStartTimeoutMilliseconds = 15000;
constexpr const char* kServerName = "org.freedesktop.Notifications";
// Debian's interpreter, which has the dbusmock module.
constexpr const char* kPython = "/usr/bin/python3";

// Returns the child's pid, or -1 when it could not be started. The vectors are taken by value
// because the pointer arrays refer into their strings, which must live until posix_spawn returns.
// The program needs a full path, as PATH is not searched.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, int stdoutFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // The inherited environment goes behind the given entries, so a lookup that takes the first
  // match finds the given value.
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  // The guard matters: kill with 0 signals the caller's own process group, and with -1 all
  // processes it may signal. The wait that follows reaps the child.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// Returns a connection that the caller must close, or null on failure. Marking it as a bus client
// makes sd-bus introduce itself to the daemon, which must be set before the start.
sd_bus* connect(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

// Renders the value of the variant the message is at; false on a type it does not know.
bool render(sd_bus_message* m, const char* type, std::string& out) {
  const std::string t = type;
  if (t == "s") {
    const char* s = nullptr;
    if (sd_bus_message_read_basic(m, 's', &s) < 0) return false;
    // The string belongs to the message, so it is copied.
    out = s;
  } else if (t == "u") {
    std::uint32_t u = 0;
    if (sd_bus_message_read_basic(m, 'u', &u) < 0) return false;
    out = std::to_string(u);
  } else if (t == "i") {
    std::int32_t i = 0;
    if (sd_bus_message_read_basic(m, 'i', &i) < 0) return false;
    out = std::to_string(i);
  } else if (t == "as") {
    // Unlike a basic string, this array and its strings are allocated for the caller and are freed
    // here. The loop allows for a null array, which renders as [].
    char** strv = nullptr;
    if (sd_bus_message_read_strv(m, &strv) < 0) return false;
    out = "[";
    for (char** s = strv; s != nullptr && *s != nullptr; ++s) {
      out += (s == strv ? "" : ",") + std::string(*s);
      std::free(*s);
    }
    std::free(static_cast<void*>(strv));
    out += "]";
  } else if (t == "a{sv}") {
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return false;
    out = "{";
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
      const char* key = nullptr;
      const char* contents = nullptr;
      char kind = 0;
      if (sd_bus_message_read_basic(m, 's', &key) < 0 || sd_bus_message_peek_type(m, &kind, &contents) < 0 ||
          sd_bus_message_enter_container(m, 'v', contents) < 0) {
        return false;
      }
      std::string value;
      if (!render(m, contents, value)) return false;
      // A length of 1 means that only the opening brace is there, so no comma is due: the result
      // grows from {a=1 to {a=1,b=2.
      out += (out.size() > 1 ? "," : "") + std::string(key) + "=" + value;
      // Leaves the variant and then the dictionary entry, the reverse of how they were entered.
      sd_bus_message_exit_container(m);
      sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    out += "}";
  } else {
    return false;
  }
  return true;
}

}  // namespace

NotificationDaemonMock::NotificationDaemonMock() {
  int fds[2];
  // Leaves the address empty, which startServer takes as its sign that there is no bus.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // The parent's copy of the write end is closed right after, so that a daemon that dies ends the
  // read loop at once instead of running into the timeout.
  busPid_ = spawn({"/usr/bin/dbus-daemon", kPrivateSessionBusArgument, "--nofork", "--nosyslog", "--print-address=1"}, {}, fds[1]);
  ::close(fds[1]);
  std::string line;
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  // Reads byte by byte and stops at the newline, since the daemon keeps the pipe open and no end
  // of file would come.
  while (busPid_ > 0 && ::poll(&p, 1, kStartTimeoutMilliseconds) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
    line += c;
  }
  ::close(fds[0]);
  // An address counts only when its line was complete; after a timeout or an early end it stays
  // empty.
  if (c == '\n') address_ = line;
}

NotificationDaemonMock::~NotificationDaemonMock() {
  // The server goes first because it is a client of the bus.
  stop(serverPid_);
  stop(busPid_);
}

bool NotificationDaemonMock::startServer() {
  if (address_.empty()) return false;
  serverPid_ = spawn({kPython, "-m", "dbusmock", "--template", "notification_daemon"},
                     {"DBUS_SESSION_BUS_ADDRESS=" + address_}, -1);
  // A pid says only that the process exists; calls can reach the server once it owns its name.
  return serverPid_ > 0 && waitForServer(true);
}

bool NotificationDaemonMock::stopServer() {
  stop(serverPid_);
  // Keeps the destructor from signalling a pid that has been reaped and may belong to another
  // process by then.
  serverPid_ = -1;
  return waitForServer(false);
}

bool NotificationDaemonMock::waitForServer(bool present) const {
  sd_bus* bus = connect(address_);
  if (bus == nullptr) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMilliseconds);
  bool reached = false;
  while (!reached && std::chrono::steady_clock::now() < deadline) {
    sd_bus_message* reply = nullptr;
    int has = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", nullptr, &reply, "s", kServerName) >= 0 &&
        sd_bus_message_read(reply, "b", &has) >= 0) {
      reached = (has != 0) == present;
    }
    // Runs after failed calls too: the reply is then null, which sd-bus accepts here.
    sd_bus_message_unref(reply);
    if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  sd_bus_flush_close_unref(bus);
  return reached;
}

// Gives nullopt when the server could not be asked, and an empty vector when it was asked and had
// recorded nothing.
std::optional<std::vector<NotificationDaemonMock::Call>> NotificationDaemonMock::calls() const {
  sd_bus* bus = connect(address_);
  if (bus == nullptr) return std::nullopt;
  sd_bus_message* reply = nullptr;
  std::optional<std::vector<Call>> result;
  if (sd_bus_call_method(bus, kServerName, "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock", "GetCalls",
                         nullptr, &reply, "") >= 0 &&
      sd_bus_message_enter_container(reply, 'a', "(tsav)") >= 0) {
    result.emplace();
    while (sd_bus_message_enter_container(reply, 'r', "tsav") > 0) {
      std::uint64_t timestamp = 0;
      const char* method = nullptr;
      Call call;
      sd_bus_message_read(reply, "ts", &timestamp, &method);
      call.method = method;
      sd_bus_message_enter_container(reply, 'a', "v");
      char kind = 0;
      const char* contents = nullptr;
      while (sd_bus_message_peek_type(reply, &kind, &contents) > 0) {
        sd_bus_message_enter_container(reply, 'v', contents);
        // Stands in for a value that cannot be rendered: a boolean, for example, becomes <b>. The
        // skip then moves past the value so that its variant can be left.
        std::string value = std::string("<") + contents + ">";
        if (!render(reply, contents, value)) sd_bus_message_skip(reply, contents);
        call.args.push_back(value);
        sd_bus_message_exit_container(reply);
      }
      sd_bus_message_exit_container(reply);
      sd_bus_message_exit_container(reply);
      result->push_back(std::move(call));
    }
  }
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return result;
}

}  // namespace voltaro::testing
