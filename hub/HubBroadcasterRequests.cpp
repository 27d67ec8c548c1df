// Reads, write batches and subscriptions of the hub's service.
#include <algorithm>

#include "hub/DeviceReportChannel.h"
#include "hub/HubBroadcaster.h"
#include "hub/LinkMessages.h"
#include "model/LinkPayloads.h"

namespace voltaro {

// The channel is derived once and kept until the secret differs, so a pairing that changes only
// its name keeps the same key. A failed derivation leaves it empty and is tried again on the next
// call. The pointer leads into the cached member, so use it before a later call can rebuild it.
const PrivateChannel* HubBroadcaster::channel() const {
  if (!channel_ || channelSecret_ != pairing_.secret) {
    channel_ = PrivateChannel::forPairing(pairing_);
    channelSecret_ = pairing_.secret;
  }
  return channel_ ? &*channel_ : nullptr;
}

// Picks the payload and its kind by characteristic, then seals them with the current time. None
// covers an unknown characteristic, no channel and a failed seal alike. Each call draws a fresh
// nonce, so two calls give different bytes even for the same content.
std::optional<std::vector<std::uint8_t>> HubBroadcaster::sealedValue(const Uuid& characteristic) const {
  const AbsoluteTime now = loop_.now();
  std::vector<std::uint8_t> payload;
  MessageKind kind;
  if (characteristic == readingID) {
    payload = encodeReadingMessage(currentReading ? currentReading() : std::nullopt);
    kind = MessageKind::reading;
  } else if (characteristic == listID) {
    payload = encodeListPayload(currentAccessories ? currentAccessories() : std::vector<Accessory>{});
    kind = MessageKind::list;
  } else if (characteristic == familyID) {
    payload = encodeFamilyPayload(currentFamily ? currentFamily() : Family{}, now);
    kind = MessageKind::family;
  } else {
    return std::nullopt;
  }
  const PrivateChannel* sealing = channel();
  if (sealing == nullptr) return std::nullopt;
  return sealing->seal(payload, kind, now);
}

void HubBroadcaster::peripheralDidReceiveRead(const ReadRequest& request) {
  if (!manager_) return;
  lastContact_ = loop_.now();
  const ReadKey key{request.central, request.characteristic};
  // Offset 0 begins a read and takes a new sealed snapshot. Later offsets are cut from that
  // snapshot, because pieces of two separate seals would not open together. If sealing fails, the
  // old snapshot goes too, so a stale value is not served.
  if (request.offset == 0) {
    if (auto value = sealedValue(request.characteristic)) {
      valuesBeingRead_[key] = std::move(*value);
    } else {
      valuesBeingRead_.erase(key);
    }
  }
  const auto entry = valuesBeingRead_.find(key);
  if (entry == valuesBeingRead_.end()) {
    manager_->respondToRead(request.id, AttResult::attributeNotFound, {});
    return;
  }
  const auto& value = entry->second;
  // An offset equal to the size is allowed and gives an empty success. With a 200-byte value,
  // offset 180 returns the last 20 bytes, 200 returns none and 201 is refused.
  if (request.offset > value.size()) {
    manager_->respondToRead(request.id, AttResult::invalidOffset, {});
    return;
  }
  const auto from = value.begin() + static_cast<std::ptrdiff_t>(request.offset);
  manager_->respondToRead(request.id, AttResult::success, std::vector<std::uint8_t>(from, value.end()));
}

void HubBroadcaster::peripheralDidReceiveWrites(const std::vector<WriteRequest>& requests) {
  if (requests.empty() || !manager_) return;
  lastContact_ = loop_.now();
  const WriteRequest& first = requests.front();
  const Uuid& target = first.characteristic;

  std::vector<const WriteRequest*> ordered;
  for (const auto& request : requests) ordered.push_back(&request);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const WriteRequest* a, const WriteRequest* b) { return a->offset < b->offset; });
  std::vector<std::uint8_t> buffer;
  for (const WriteRequest* request : ordered) {
    const bool writeable = target == reportID || target == offerID;
    // Each piece must start exactly where the joined bytes end: after 100 bytes at offset 0 the
    // next must be at 100, and one at 90 or 110 refuses the batch. Nothing is passed on before
    // every piece is checked, so a batch is taken whole or not at all.
    if (request->characteristic != target || !writeable || request->offset != buffer.size() || !request->value) {
      manager_->respondToWrite(first.id, AttResult::invalidOffset);
      return;
    }
    buffer.insert(buffer.end(), request->value->begin(), request->value->end());
  }
  if (target == offerID) {
    receiveCodeOffer(buffer, first);
  } else {
    receiveReport(buffer, first);
  }
}

// Having no channel is answered like a report that doesn't open. Pairing state and status are
// touched only after the report has opened.
void HubBroadcaster::receiveReport(const std::vector<std::uint8_t>& buffer, const WriteRequest& first) {
  const PrivateChannel* opening = channel();
  auto opened = opening ? openReportOrRefusal(buffer, loop_.now(), *opening)
                        : std::variant<DeviceReport, Refusal>(Refusal::doesNotOpen);
  if (const auto* refusal = std::get_if<Refusal>(&opened)) {
    centralLog_.error("Ignoring a report: %{public}s", describe(*refusal));
    manager_->respondToWrite(first.id, AttResult::writeNotPermitted);
    return;
  }
  const DeviceReport report = std::move(std::get<DeviceReport>(opened));
  settle();
  // Recorded whether or not this central has subscribed; the unsubscribe and disconnect handlers
  // remove it.
  pairedSubscribers_[first.central] = report.device;
  updateStatus();
  // Success means kept: the model takes (and saves) the report first. A save
  // that fails is the model's to log; the report is still in memory.
  if (onReport) onReport(report);
  if (manager_) manager_->respondToWrite(first.id, AttResult::success);
}

void HubBroadcaster::receiveCodeOffer(const std::vector<std::uint8_t>& buffer, const WriteRequest& first) {
  const PrivateChannel* opening = channel();
  auto opened = opening ? openCodeOfferOrRefusal(buffer, loop_.now(), *opening)
                        : std::variant<CodeOffer, Refusal>(Refusal::doesNotOpen);
  if (const auto* refusal = std::get_if<Refusal>(&opened)) {
    centralLog_.error("Ignoring a code offer: %{public}s", describe(*refusal));
    manager_->respondToWrite(first.id, AttResult::writeNotPermitted);
    return;
  }
  settle();
  // The answer can be given after this call returns, so the request id and the manager generation
  // are copied into it instead of being read through `first`, which belongs to the caller's batch.
  OfferAnswer answer = lifetime_.guard([this, id = first.id, generation = managerGeneration_](bool taken) {
    log_.log("Code offered by another device: %{public}s", taken ? "taking it" : "keeping this one");
    // A restart meanwhile took the request with the old manager (a new pairing does not).
    if (manager_ && generation == managerGeneration_) {
      manager_->respondToWrite(id, taken ? AttResult::success : AttResult::requestNotSupported);
    }
  });
  if (onCodeOffer) {
    onCodeOffer(std::get<CodeOffer>(opened), std::move(answer));
  } else {
    answer(false);
  }
}

void HubBroadcaster::peripheralCentralDidSubscribe(const CentralId& central, const Uuid&) {
  centralLog_.info("A device connected");
  lastContact_ = loop_.now();
  subscribers_.insert(central);
  updateStatus();
  // Gives the new subscriber a reading at once instead of at the next change. The update goes to
  // every subscriber, so the others receive it again.
  pushReading();
}

void HubBroadcaster::peripheralCentralDidUnsubscribe(const CentralId& central, const Uuid&) {
  centralLog_.info("A device disconnected");
  subscribers_.erase(central);
  pairedSubscribers_.erase(central);
  std::erase_if(valuesBeingRead_, [&central](const auto& entry) { return entry.first.first == central; });
  updateStatus();
  if (canAdvertiseNow()) advertise();
}

// A central that only read, or wrote a report without subscribing, never
// unsubscribes: its leaving is the last word about it.
void HubBroadcaster::peripheralCentralDidDisconnect(const CentralId& central) {
  std::erase_if(valuesBeingRead_, [&central](const auto& entry) { return entry.first.first == central; });
  pairedSubscribers_.erase(central);
  // Zero means it never subscribed or has already unsubscribed, so the departure is not logged or
  // handled twice. The erasures above come first because they also concern centrals that never
  // subscribed.
  if (subscribers_.erase(central) == 0) return;
  centralLog_.info("A device disconnected");
  updateStatus();
  if (canAdvertiseNow()) advertise();
}

void HubBroadcaster::peripheralIsReadyToUpdateSubscribers() { pushReading(); }

// A full queue needs no handling here: the ready callback calls this again, which seals the
// reading current by then and not the one that was turned away.
void HubBroadcaster::pushReading() {
  if (!manager_ || !characteristic_ || subscribers_.empty()) return;
  if (const auto value = sealedValue(readingID)) manager_->updateValue(*value, *characteristic_);
}

}  // namespace voltaro
