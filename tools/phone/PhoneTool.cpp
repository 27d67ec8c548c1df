/*
 * Runs one command line: runPhone looks the command up in a table, turns the pairing link into a
 * pairing and a channel, and hands both to the command's function in a Context. A command gathers
 * its options first, letting problems collect in `args`, and tests args.ok() before it
 * dereferences what it parsed. It returns a status, and runPhone writes the message for statuses 1
 * and 2. The two send commands run the same code as report and offer, with `deliver` set so that
 * the sealed bytes go to the hub.
 */
#include "tools/phone/PhoneTool.h"

#include <algorithm>
#include <functional>
#include <istream>
#include <ostream>

#include "base/CommandLine.h"
#include "hub/CodeOffer.h"
#include "hub/Crypto.h"
#include "hub/HubBroadcaster.h"
#include "hub/LinkMessages.h"
#include "hub/PrivateChannel.h"
#include "tools/phone/PhoneArguments.h"
#include "tools/phone/PhoneCentral.h"
#include "tools/phone/PhoneJson.h"
#include "tools/phone/PhonePayloads.h"
#include "tools/phone/PhoneUsage.h"

namespace voltaro::phone {
namespace {

constexpr int kOk = 0;
constexpr int kDoesNotOpen = 1;
constexpr int kBadUsage = 2;

// What every command shares: the parsed options, the channel of the link and
// the streams. A failed step records a usage problem and yields none.
struct Context {
  Arguments& args;
  std::ostream& out;
  std::ostream& err;
  AbsoluteTime wallNow;
  std::optional<Pairing> pairing;
  std::optional<PrivateChannel> channel;
  // When set, sealed results go here instead of being printed as hex.
  std::function<int(const std::vector<std::uint8_t>&)> deliver = nullptr;

  // Falls back to wallNow only when the option is missing. A value that is not a number records a
  // problem and yields none, so a mistyped time is not replaced by the current one.
  std::optional<AbsoluteTime> time(const std::string& option) {
    const auto text = args.take(option);
    if (!text) return wallNow;
    const auto seconds = parseNumber(*text);
    if (!seconds) args.fail(option + " must be Unix seconds");
    return seconds ? std::optional(absoluteFromUnix(*seconds)) : std::nullopt;
  }

  // A name that is given but unknown is reported here; a missing option is left to `require`, so
  // it does not get this message as well.
  std::optional<MessageKind> kind() {
    const auto text = args.require("--kind");
    const auto kind = text ? messageKindFromName(*text) : std::nullopt;
    if (text && !kind) args.fail("--kind must be reading, list, family, codeOffer or phoneReport");
    return kind;
  }

  std::optional<DeviceKind> device() {
    const auto text = args.require("--device");
    const auto device = text ? parseDeviceKind(*text) : std::nullopt;
    if (text && !device) args.fail("--device must be iphone, ipad, watch or mac");
    return device;
  }

  // Exactly one positional word is accepted, so commands that call this need no check of their own
  // for stray arguments.
  std::optional<std::vector<std::uint8_t>> sealedArgument() {
    const auto words = args.positional();
    if (words.size() != 1) {
      args.fail("expected one SEALED_HEX argument");
      return std::nullopt;
    }
    auto bytes = parseHex(words[0]);
    if (!bytes) args.fail("SEALED_HEX must be an even number of hex digits");
    return bytes;
  }

  // Last step of seal, report and offer. `channel` is dereferenced unchecked, so it must be set
  // before a command runs; runPhone does that. With `deliver` set, the status is that of the
  // delivery and no hex is printed.
  int printSealed(std::span<const std::uint8_t> payload, MessageKind kind, AbsoluteTime time) {
    const auto sealed = channel->seal(payload, kind, time);
    if (!sealed) return kDoesNotOpen;
    if (deliver) return deliver(*sealed);
    out << hexText(*sealed) << '\n';
    return kOk;
  }
};

// A leftover positional word returns kBadUsage without a recorded problem, which runPhone reports
// as unexpected arguments. Other commands use the same convention.
int serviceUuid(Context& c) {
  if (!c.args.ok() || !c.args.positional().empty()) return kBadUsage;
  c.out << uuidText(serviceUUID(*c.pairing)) << '\n';
  return kOk;
}

// Seals the given bytes as they are, without checking that they form a valid payload of the chosen
// kind.
int seal(Context& c) {
  const auto kind = c.kind();
  const auto hex = c.args.require("--payload-hex");
  const auto payload = hex ? parseHex(*hex) : std::nullopt;
  if (hex && !payload) c.args.fail("--payload-hex must be an even number of hex digits");
  const auto time = c.time("--time");
  if (!c.args.ok() || !c.args.positional().empty()) return kBadUsage;
  return c.printSealed(*payload, *kind, *time);
}

// Prints the payload as hex without decoding it, so unlike decode it takes every message kind.
int open(Context& c) {
  const auto kind = c.kind();
  const auto now = c.time("--now");
  const auto sealed = c.sealedArgument();
  if (!c.args.ok()) return kBadUsage;
  const auto message = c.channel->open(*sealed, *kind, *now);
  if (!message) return kDoesNotOpen;
  c.out << printJson(openedJson(*message)) << '\n';
  return kOk;
}

int report(Context& c) {
  const auto time = c.time("--time");
  const auto device = c.device();
  const auto versionText = c.args.take("--version").value_or("2");
  if (versionText != "1" && versionText != "2") c.args.fail("--version must be 1 or 2");
  // The code below dereferences both time and device, so problems found so far end the command
  // here. Later ones collect until the check before sealing.
  if (!time || !c.args.ok()) return kBadUsage;

  DeviceReport report{*device, std::nullopt, std::nullopt, std::nullopt};
  // Parses one LEVEL:STATE:AGE option against the report time. An absent option gives none without
  // a problem, since both readings are optional.
  const auto readingOption = [&](const std::string& name) -> std::optional<BatteryReading> {
    const auto text = c.args.take(name);
    const auto reading = text ? parseReadingArgument(*text, *time) : std::nullopt;
    if (text && !reading) {
      c.args.fail(name + " must be LEVEL:STATE:AGE (level 0-100, STATE a name the usage lists)");
    }
    return reading;
  };
  report.reading = readingOption("--reading");
  report.watch = readingOption("--watch");
  const auto listAge = c.args.take("--accessories-age");
  // Taken even when there is no list age, so that accessories given without a date can be refused
  // below.
  const auto accessoryArguments = c.args.takeAll("--accessory");
  if (listAge) {
    const auto age = parseNumber(*listAge);
    if (!age) c.args.fail("--accessories-age must be seconds");
    // The age counts back from the report time: --time 1700000000 with an age of 60 dates the list
    // 1699999940. After a bad age, 0 stands in so that the accessories are still checked; the
    // recorded problem stops the command later. An age with no accessories reports an empty list,
    // which differs from no list.
    report.accessories = AccessoryList{{}, *time - age.value_or(0)};
    for (const std::string& argument : accessoryArguments) {
      const auto accessory = parseAccessoryArgument(argument);
      if (!accessory) {
        c.args.fail("--accessory must be KIND:LEVEL:LEFT:RIGHT:CASE:NAME (levels 0-100 or -, KIND as listed)");
      }
      if (accessory) report.accessories->accessories.push_back(*accessory);
    }
  } else if (!accessoryArguments.empty()) {
    c.args.fail("--accessory needs --accessories-age (the date of the list)");
  }
  // The version is known to be "1" or "2" here, so subtracting '0' gives 1 or 2. The only refusal
  // left is version 1 with a device other than an iPhone, which is why the message can be that
  // specific.
  const auto payload = encodeReportPayload(report, *time, static_cast<std::uint8_t>(versionText[0] - '0'));
  if (!payload) c.args.fail("a version 1 report is always from a phone (iphone)");
  if (!c.args.ok() || !c.args.positional().empty()) return kBadUsage;
  return c.printSealed(*payload, MessageKind::phoneReport, *time);
}

int offer(Context& c) {
  const auto time = c.time("--time");
  const auto device = c.device();
  auto text = c.args.require("--secret-b64");
  // Accepts the URL-safe base64 alphabet as well by mapping it to the standard one: "ab-_" becomes
  // "ab+/".
  if (text) {
    std::replace(text->begin(), text->end(), '-', '+');
    std::replace(text->begin(), text->end(), '_', '/');
  }
  const auto secret = text ? crypto::base64Decode(*text) : std::nullopt;
  if (text && (!secret || secret->size() != kPairingSecretSizeInBytes)) {
    c.args.fail("--secret-b64 must be 32 bytes in base64");
  }
  // Stays empty when the option is absent. The age is subtracted only if it and the message time
  // both parsed.
  std::optional<AbsoluteTime> lastUsed;
  if (const auto ageText = c.args.take("--last-used-age")) {
    const auto age = parseNumber(*ageText);
    if (!age) c.args.fail("--last-used-age must be seconds");
    if (age && time) lastUsed = *time - *age;
  }
  if (!c.args.ok() || !c.args.positional().empty()) return kBadUsage;
  const auto payload = encodeCodeOfferPayload(CodeOffer{*secret, *device, lastUsed}, *time);
  return c.printSealed(*payload, MessageKind::codeOffer, *time);
}

// Opens the message like open does, then decodes its payload. A message that opens but has a
// malformed payload gives the same status as one that does not open.
int decode(Context& c) {
  const auto kind = c.kind();
  if (kind && *kind != MessageKind::reading && *kind != MessageKind::list && *kind != MessageKind::family) {
    c.args.fail("decode reads reading, list or family messages");
  }
  const auto now = c.time("--now");
  const auto sealed = c.sealedArgument();
  if (!c.args.ok()) return kBadUsage;
  const auto message = c.channel->open(*sealed, *kind, *now);
  if (!message) return kDoesNotOpen;
  std::optional<OrderedJson> json;
  // Ages are resolved against the time inside the message, not against --now, which is only passed
  // to the channel. The last branch can assume family because the check above refused the other
  // kinds.
  if (*kind == MessageKind::reading) {
    if (const auto reading = decodeReadingMessage(message->payload, message->time)) {
      json = readingMessageJson(message->time, *reading);
    }
  } else if (*kind == MessageKind::list) {
    if (const auto accessories = decodeListPayload(message->payload)) json = listJson(message->time, *accessories);
  } else if (const auto family = decodeFamilyPayload(message->payload, message->time)) {
    json = familyJson(message->time, *family);
  }
  if (!json) return kDoesNotOpen;
  c.out << printJson(*json) << '\n';
  return kOk;
}

// The loopback hub's socket; none after a usage problem.
std::optional<std::filesystem::path> socketOption(Context& c) {
  const auto path = socketPath(c.args.take("--socket"));
  if (!path) c.args.fail("--socket is needed when XDG_RUNTIME_DIR is not set");
  return path;
}

int readCentral(Context& c) {
  const auto socket = socketOption(c);
  const auto words = c.args.positional();
  // No word, or more than one, leaves kind empty and so gets the same problem as an unknown name.
  const auto kind = words.size() == 1 ? messageKindFromName(words[0]) : std::nullopt;
  if (!kind || *kind == MessageKind::codeOffer || *kind == MessageKind::phoneReport) {
    c.args.fail("read takes one of reading, list or family");
  }
  if (!c.args.ok()) return kBadUsage;
  return centralRead(*socket, *c.pairing, kind.value_or(MessageKind::reading), c.out, c.err);
}

// Runs `build` (report or offer) with its sealed message written to `characteristic`.
// --sealed-with seals with another link's secret while finding the service of
// --link: a device that knows where the hub is but not its secret.
int sendCentral(Context& c, const Uuid& characteristic, int (*build)(Context&)) {
  const auto socket = socketOption(c);
  const Pairing hubPairing = *c.pairing;
  if (const auto other = c.args.take("--sealed-with")) {
    const auto pairing = pairingFromURL(*other);
    const auto channel = pairing ? PrivateChannel::forPairing(*pairing) : std::nullopt;
    if (!channel) c.args.fail("--sealed-with is not a pairing link");
    // Replaces only the channel. printSealed then seals with the other secret, while hubPairing
    // still finds the hub of --link.
    c.channel = channel;
  }
  if (!c.args.ok()) return kBadUsage;
  // The lambda refers to locals of this function, so it may be called only while `build` runs,
  // before this function returns.
  c.deliver = [&](const std::vector<std::uint8_t>& sealed) {
    return centralWrite(*socket, hubPairing, characteristic, sealed, c.out, c.err);
  };
  return build(c);
}

int sendReport(Context& c) { return sendCentral(c, HubBroadcaster::reportID, report); }
int sendOffer(Context& c) { return sendCentral(c, HubBroadcaster::offerID, offer); }

int watch(Context& c) {
  const auto socket = socketOption(c);
  const auto countText = c.args.require("--count");
  // An unreadable count becomes 0 and fails the range test. A missing one becomes 1, which passes,
  // so only `require` has a say about it.
  const double count = countText ? parseNumber(*countText).value_or(0) : 1;
  // The range is tested before the cast so that a huge number is not converted to int. The
  // comparison then refuses fractions: 2.5 casts to 2 and differs.
  if (count < 1 || count > 1e6 || count != static_cast<int>(count)) c.args.fail("--count must be 1 or more");
  const auto timeoutText = c.args.take("--timeout");
  const auto timeout = timeoutText ? parseNumber(*timeoutText) : std::optional<double>(30);
  if (!timeout || *timeout <= 0) c.args.fail("--timeout must be seconds");
  if (!c.args.ok() || !c.args.positional().empty()) return kBadUsage;
  return centralWatch(*socket, *c.pairing, static_cast<int>(count), timeout.value_or(30), c.out, c.err);
}

// One row of the command table. `options` lists what the command takes, apart from the link file
// option, which runPhone adds for each command.
struct Command {
  std::string_view name;
  std::set<std::string> options;
  std::function<int(Context&)> run;
};

// Returns a reference to a single static table, because runPhone compares iterators from separate
// calls. A send command needs the options of the command it wraps as well as --socket and
// --sealed-with, so an option added to report or offer belongs in both rows.
const std::vector<Command>& commands() {
  static const std::vector<Command> list = {
      {"service-uuid", {"--link"}, serviceUuid},
      {"seal", {"--link", "--kind", "--payload-hex", "--time"}, seal},
      {"open", {"--link", "--kind", "--now"}, open},
      {"report",
       {"--link", "--time", "--version", "--device", "--reading", "--watch", "--accessories-age", "--accessory"},
       report},
      {"offer", {"--link", "--secret-b64", "--device", "--last-used-age", "--time"}, offer},
      {"decode", {"--link", "--kind", "--now"}, decode},
      {"read", {"--link", "--socket"}, readCentral},
      {"send-report",
       {"--link", "--socket", "--sealed-with", "--time", "--version", "--device", "--reading", "--watch",
        "--accessories-age", "--accessory"},
       sendReport},
      {"send-offer",
       {"--link", "--socket", "--sealed-with", "--secret-b64", "--device", "--last-used-age", "--time"},
       sendOffer},
      {"watch", {"--link", "--socket", "--count", "--timeout"}, watch},
  };
  return list;
}

}  // namespace

int runPhone(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
             AbsoluteTime wallNow) {
  const auto usage = [&](const std::string& problem) {
    err << "voltaro-phone: " << problem << '\n' << phoneUsage();
    return kBadUsage;
  };
  if (args.empty()) return usage("missing command");
  // --version after a command is report's payload version, so only in front.
  if (args[0] == "--version") {
    out << versionLine("voltaro-phone") << '\n';
    return kOk;
  }
  const auto command = std::find_if(commands().begin(), commands().end(),
                                    [&](const Command& candidate) { return candidate.name == args[0]; });
  // Help is answered before the unknown-command check and before the link is read. It therefore
  // needs no link, and an unknown command with a help request prints the general usage and returns
  // 0.
  if (asksForHelp(args)) {
    out << (command != commands().end() ? commandUsage(command->name).value_or(phoneUsage()) : phoneUsage());
    return kOk;
  }
  if (command == commands().end()) return usage("unknown command " + args[0]);

  std::set<std::string> options = command->options;
  options.insert(std::string(kLinkFileOption));
  Arguments arguments(std::vector<std::string>(args.begin() + 1, args.end()), options);
  // Filled by position, so the order of the members of Context matters. `deliver` keeps its empty
  // default, which means printing.
  Context context{arguments, out, err, wallNow, std::nullopt, std::nullopt};
  if (const auto link = linkText(arguments, in)) {
    context.pairing = pairingFromURL(*link);
    if (!context.pairing) {
      arguments.fail("--link is not a pairing link (voltaro://pair?secret=…&name=…)");
    } else if (context.pairing->secret.size() != kPairingSecretSizeInBytes) {
      arguments.fail("--link is not a pairing link: its secret must be 32 bytes in base64");
      // Dropping the pairing keeps a secret of the wrong length from reaching PrivateChannel; the
      // recorded problem then ends the run below.
      context.pairing.reset();
    }
  }
  if (context.pairing) {
    context.channel = PrivateChannel::forPairing(*context.pairing);
    if (!context.channel) return kDoesNotOpen;
  }
  // Link problems stop the run here, so a command does not start with a link that failed to parse.
  if (!arguments.ok()) return usage(arguments.problem());
  const int status = command->run(context);
  // Commands signal bad usage by status alone. If no problem was recorded, the cause was a
  // leftover positional word.
  if (status == kBadUsage) return usage(arguments.ok() ? "unexpected arguments" : arguments.problem());
  if (status == kDoesNotOpen) err << "voltaro-phone: the message does not open or decode with this link\n";
  return status;
}

}  // namespace voltaro::phone
