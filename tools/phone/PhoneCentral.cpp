/*
 * Plays the phone's side against a hub on the loopback socket: it reads a sealed message, writes
 * one, or waits for pushed readings. All three commands start with connectTo, which also confirms
 * that the hub offers the service for this pairing. Messages that arrive pass through
 * printDecoded, which opens, decodes and prints them as one JSON line. Results go to `out` and
 * explanations to `err`, and the returned number is an exit status. It separates a message that
 * doesn't open from a hub that can't be reached or refuses.
 */
#include "tools/phone/PhoneCentral.h"

#include <ostream>

#include "hub/HubBroadcaster.h"
#include "hub/LinkMessages.h"
#include "linux/loopback/LoopbackCentral.h"
#include "linux/loopback/LoopbackPeripheral.h"
#include "tools/phone/PhoneJson.h"
#include "tools/phone/PhonePayloads.h"

namespace voltaro::phone {
namespace {

constexpr int kOk = 0;
constexpr int kDoesNotOpen = 1;
constexpr int kFailed = 3;

// Connected and discovered, or none after a line on `err`.
std::unique_ptr<LoopbackCentral> connectTo(const std::filesystem::path& socket, const Pairing& pairing,
                                           std::ostream& err) {
  auto opened = LoopbackCentral::open(socket);
  if (const auto* failure = std::get_if<std::string>(&opened)) {
    err << "voltaro-phone: couldn't connect to " << socket.string() << ": " << *failure << '\n';
    return nullptr;
  }
  auto central = std::move(std::get<std::unique_ptr<LoopbackCentral>>(opened));
  // The service's UUID is derived from the pairing, so a hub that serves another link is turned
  // away here, before any read or write is tried.
  const auto answer = central->request(loopback::Discover{serviceUUID(pairing)});
  if (!answer || answer->result != AttResult::success) {
    err << "voltaro-phone: no hub there advertises this link's service\n";
    return nullptr;
  }
  return central;
}

// Whatever is neither a reading nor a list is decoded as family, so a new kind needs its own
// branch here. None means the payload opened but did not decode.
std::optional<OrderedJson> decodedJson(MessageKind kind, const OpenedMessage& message) {
  if (kind == MessageKind::reading) {
    const auto reading = decodeReadingMessage(message.payload, message.time);
    return reading ? std::optional(readingMessageJson(message.time, *reading)) : std::nullopt;
  }
  if (kind == MessageKind::list) {
    const auto accessories = decodeListPayload(message.payload);
    return accessories ? std::optional(listJson(message.time, *accessories)) : std::nullopt;
  }
  const auto family = decodeFamilyPayload(message.payload, message.time);
  return family ? std::optional(familyJson(message.time, *family)) : std::nullopt;
}

int printDecoded(MessageKind kind, const std::vector<std::uint8_t>& sealed, const Pairing& pairing, std::ostream& out) {
  const auto channel = PrivateChannel::forPairing(pairing);
  // Each step runs only if the one before gave a value. A channel that can't be made, a message
  // that doesn't open and a payload that doesn't decode all end in the same status, with nothing
  // printed.
  const auto message = channel ? channel->open(sealed, kind, wallClockNow()) : std::nullopt;
  const auto json = message ? decodedJson(kind, *message) : std::nullopt;
  if (!json) return kDoesNotOpen;
  out << printJson(*json) << std::endl;
  return kOk;
}

}  // namespace

std::optional<std::filesystem::path> socketPath(const std::optional<std::string>& option) {
  if (option) return std::filesystem::path(*option);
  return loopbackHubSocketPath();
}

OrderedJson resultJson(AttResult result) {
  // The number is present in every result; the words are added only for a failure.
  OrderedJson json{{"result", static_cast<int>(result)}};
  if (result != AttResult::success) json["meaning"] = std::string(meaning(result));
  return json;
}

int centralRead(const std::filesystem::path& socket, const Pairing& pairing, MessageKind kind, std::ostream& out,
                std::ostream& err) {
  const auto central = connectTo(socket, pairing, err);
  if (!central) return kFailed;
  // Family is the fallback here just as in decodedJson. The two choices must agree, or the bytes
  // of one characteristic would be decoded as another kind.
  const Uuid& characteristic = kind == MessageKind::reading ? HubBroadcaster::readingID
                               : kind == MessageKind::list  ? HubBroadcaster::listID
                                                            : HubBroadcaster::familyID;
  const auto read = central->readWhole(characteristic);
  // Two failures are told apart: no value means that no answer came, while a value with another
  // result means that the hub refused the read.
  if (!read || read->result != AttResult::success) {
    if (read) {
      err << "voltaro-phone: the read failed with result " << static_cast<int>(read->result) << " ("
          << meaning(read->result) << ")\n";
    } else {
      err << "voltaro-phone: the hub did not answer the read\n";
    }
    return kFailed;
  }
  return printDecoded(kind, read->value, pairing, out);
}

int centralWrite(const std::filesystem::path& socket, const Pairing& pairing, const Uuid& characteristic,
                 const std::vector<std::uint8_t>& sealed, std::ostream& out, std::ostream& err) {
  const auto central = connectTo(socket, pairing, err);
  if (!central) return kFailed;
  // The bytes go out as given, so the caller must have sealed them already.
  const auto result = central->writeInPieces(characteristic, sealed);
  if (!result) {
    err << "voltaro-phone: the hub did not answer the write\n";
    return kFailed;
  }
  // A refusal is printed on `out` too, since the result code is this command's output; only a
  // missing answer goes to `err` alone.
  out << printJson(resultJson(*result)) << std::endl;
  return *result == AttResult::success ? kOk : kFailed;
}

int centralWatch(const std::filesystem::path& socket, const Pairing& pairing, int count, double timeoutSeconds,
                 std::ostream& out, std::ostream& err) {
  const auto central = connectTo(socket, pairing, err);
  if (!central) return kFailed;
  // The subscription must be accepted before the loop below, which does nothing but wait for
  // notifications.
  const auto answer = central->request(loopback::Subscribe{HubBroadcaster::readingID});
  if (!answer || answer->result != AttResult::success) {
    err << "voltaro-phone: couldn't subscribe to the reading"
        << (answer ? " (" + std::string(meaning(answer->result)) + ")" : std::string()) << "\n";
    return kFailed;
  }
  for (int printed = 0; printed < count; ++printed) {
    // The timeout starts afresh for each reading, so three readings at 10 seconds may take close
    // to 30 in all. It is cut to whole milliseconds: 1.5 becomes 1500.
    const auto notification = central->nextNotification(static_cast<int>(timeoutSeconds * 1000));
    if (!notification) {
      err << "voltaro-phone: no reading arrived in time\n";
      return kFailed;
    }
    const int status = printDecoded(MessageKind::reading, notification->value, pairing, out);
    // The first reading that doesn't open ends the watch with its own status, even if more were
    // asked for. Lines printed before it stay valid.
    if (status != kOk) return status;
  }
  // Reached only after all the readings asked for were printed, so the answer can't change the
  // outcome and is ignored.
  central->request(loopback::Unsubscribe{HubBroadcaster::readingID});
  return kOk;
}

}  // namespace voltaro::phone
