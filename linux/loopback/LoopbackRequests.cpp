// The requests of one central on the loopback peripheral, and the answers.
#include <sys/socket.h>

#include <cerrno>

#include "linux/loopback/LoopbackPeripheral.h"

namespace voltaro {

using loopback::Bytes;
using loopback::FrameType;

// Takes the service away while the connections stay open. The delegate gets no unsubscribe call
// for the subscriptions dropped here.
void LoopbackPeripheral::removeAllServices() {
  service_.reset();
  // Centrals must discover the next service again; their subscriptions end with this one.
  for (auto& [fd, connection] : connections_) {
    // With no identifier stored, propertiesInService refuses this central's requests until it
    // discovers again, even when the next service has the same UUID.
    connection->service.reset();
    connection->subscriptions.clear();
    // A connection that just lost its subscriptions falls under the idle limit, so its deadline
    // must be worked out again.
    armDeadline(fd);
  }
}

void LoopbackPeripheral::addService(const ServiceDefinition& service) {
  service_ = service;
  // The delegate is told from a later turn of the loop, not inside this call. delegate_ is read
  // only then, so one detached in between is not called.
  loop_.post(lifetime_.guard([this] {
    if (delegate_) delegate_->peripheralDidAddService(std::nullopt);
  }));
}

void LoopbackPeripheral::startAdvertising(const std::vector<Uuid>& serviceUUIDs) {
  advertised_ = serviceUUIDs;
  loop_.post(lifetime_.guard([this] {
    if (delegate_) delegate_->peripheralDidStartAdvertising(std::nullopt);
  }));
}

// The gate for subscribe, read and write: nullopt when this central has not discovered the current
// service or the characteristic is not in it. An empty connection.service never equals a UUID. The
// descriptor must belong to a live connection, since at() throws otherwise.
std::optional<std::uint8_t> LoopbackPeripheral::propertiesInService(int fd, const Uuid& characteristic) const {
  const Connection& connection = *connections_.at(fd);
  if (!service_ || connection.service != service_->uuid) return std::nullopt;
  for (const CharacteristicDefinition& definition : service_->characteristics) {
    if (definition.uuid == characteristic) return definition.properties;
  }
  return std::nullopt;
}

void LoopbackPeripheral::handle(int fd, const loopback::CentralFrame& frame) {
  Connection& connection = *connections_.at(fd);
  if (const auto* discover = std::get_if<loopback::Discover>(&frame)) {
    const bool found = service_ && service_->uuid == discover->service &&
                       std::find(advertised_.begin(), advertised_.end(), discover->service) != advertised_.end();
    // A failed discovery changes nothing, so a service discovered earlier stays usable.
    if (found) connection.service = discover->service;
    answer(fd, FrameType::discovered, found ? AttResult::success : AttResult::attributeNotFound);
  } else if (const auto* subscribe = std::get_if<loopback::Subscribe>(&frame)) {
    const auto properties = propertiesInService(fd, subscribe->characteristic);
    if (!properties || (*properties & kPropertyNotify) == 0) {
      answer(fd, FrameType::subscribed, AttResult::attributeNotFound);
      return;
    }
    // Repeating a subscription is answered with success again, but the delegate hears only of the
    // first.
    const bool isNew = connection.subscriptions.insert(subscribe->characteristic).second;
    const CentralId central = connection.central;
    answer(fd, FrameType::subscribed, AttResult::success);
    // Told after the answer was sent, so a value that the delegate publishes at once follows the
    // answer on the socket.
    if (isNew && delegate_) delegate_->peripheralCentralDidSubscribe(central, subscribe->characteristic);
  } else if (const auto* unsubscribe = std::get_if<loopback::Unsubscribe>(&frame)) {
    const bool wasSubscribed = connection.subscriptions.erase(unsubscribe->characteristic) > 0;
    const CentralId central = connection.central;
    answer(fd, FrameType::unsubscribed, AttResult::success);
    if (wasSubscribed && delegate_) delegate_->peripheralCentralDidUnsubscribe(central, unsubscribe->characteristic);
  } else if (const auto* read = std::get_if<loopback::Read>(&frame)) {
    if (!propertiesInService(fd, read->characteristic) || !delegate_) {
      answer(fd, FrameType::readResult, AttResult::attributeNotFound);
      return;
    }
    const RequestId id = nextRequest_++;
    // Stored before the delegate is called, because it may respond from inside that call and
    // respondToRead must then find the entry.
    pending_[id] = {fd, read->maximum};
    delegate_->peripheralDidReceiveRead({id, connection.central, read->characteristic, read->offset});
  } else {
    const auto& write = std::get<loopback::Write>(frame);
    std::vector<WriteRequest> batch;
    // One piece outside the service refuses the whole write: the delegate sees all pieces or none.
    for (const auto& piece : write.pieces) {
      if (!propertiesInService(fd, piece.characteristic) || !delegate_) {
        answer(fd, FrameType::writeResult, AttResult::attributeNotFound);
        return;
      }
      batch.push_back({nextRequest_++, connection.central, piece.characteristic, piece.offset, piece.value});
    }
    // Only the first identifier is pending, as the batch gets a single answer. Three pieces
    // numbered 7, 8 and 9 are answered through 7; a response to 8 is ignored.
    pending_[batch.front().id] = {fd, 0};
    delegate_->peripheralDidReceiveWrites(batch);
  }
}

void LoopbackPeripheral::respondToRead(RequestId request, AttResult result, const std::vector<std::uint8_t>& value) {
  const auto found = pending_.find(request);
  if (found == pending_.end()) return;  // its central has gone
  const Pending pending = found->second;
  pending_.erase(found);
  // The central's own maximum cuts the value: 30 bytes with a maximum of 20 send the first 20.
  const std::size_t size = std::min<std::size_t>(value.size(), pending.maximum);
  answer(pending.connection, FrameType::readResult, result,
         Bytes(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(size)));
}

void LoopbackPeripheral::respondToWrite(RequestId firstRequest, AttResult result) {
  const auto found = pending_.find(firstRequest);
  if (found == pending_.end()) return;
  const int fd = found->second.connection;
  pending_.erase(found);
  // 0 (taken) and 6 (an offer declined) are answered only to messages that opened.
  if (result == AttResult::success || result == AttResult::requestNotSupported) {
    connections_.at(fd)->hasOpenedAMessage = true;
    // This connection can no longer be evicted. At the connection cap it may have been the last
    // one a newcomer could replace, so whether to watch the listener is decided again.
    updateListening();
  }
  answer(fd, FrameType::writeResult, result);
}

// Encodes once and sends the same bytes to each subscriber. True means that the value fitted a
// frame, not that a central received it. A failed send only posts the disconnect, so the map is
// not changed during this loop.
bool LoopbackPeripheral::updateValue(const std::vector<std::uint8_t>& value, const Uuid& characteristic) {
  const auto frame = loopback::encodeFrame(loopback::HubFrame(loopback::Notification{characteristic, value}));
  if (!frame) return false;
  for (const auto& [fd, connection] : connections_) {
    if (connection->subscriptions.contains(characteristic)) send(fd, *frame);
  }
  return true;
}

void LoopbackPeripheral::answer(int fd, FrameType type, AttResult result, const Bytes& value) {
  const auto frame = loopback::encodeFrame(loopback::HubFrame(loopback::Answer{type, result, value}));
  if (frame) send(fd, *frame);
}

bool LoopbackPeripheral::send(int fd, const Bytes& frame) {
  const auto found = connections_.find(fd);
  if (found == connections_.end()) return false;
  std::size_t sent = 0;
  while (sent < frame.size()) {
    // Never blocks the main thread: a full socket buffer counts as failure here. MSG_NOSIGNAL
    // turns a closed peer into an error instead of a SIGPIPE that would end the process.
    const auto count = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // A central that does not take its answers is let go, later, outside this call.
      loop_.post(lifetime_.guard([this, fd, serial = found->second->serial] {
        // By now the descriptor may be closed and reused by another central; the serial keeps that
        // one connected.
        const auto still = connections_.find(fd);
        if (still != connections_.end() && still->second->serial == serial) disconnect(fd);
      }));
      return false;
    }
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace voltaro
