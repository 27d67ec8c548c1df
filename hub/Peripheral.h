#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hub/Pairing.h"

// The Bluetooth LE peripheral role the hub runs on. Implementations bind every
// call and every delegate call to the main thread; nothing here blocks.

namespace voltaro {

// The manager's state, numbered as the platform numbers it.
enum class PeripheralState : std::uint8_t {
  unknown = 0,
  resetting = 1,
  unsupported = 2,
  unauthorized = 3,
  poweredOff = 4,
  poweredOn = 5
};

// ATT result codes the hub answers with.
enum class AttResult : std::uint8_t {
  success = 0,
  writeNotPermitted = 3,
  requestNotSupported = 6,
  invalidOffset = 7,
  attributeNotFound = 10
};

// "write not permitted", "invalid offset"…; "unknown result" for other codes.
std::string_view meaning(AttResult result);

// Characteristic properties and permissions (bit values of the Bluetooth ATT permissions).
inline constexpr std::uint8_t kPropertyRead = 0x02;
inline constexpr std::uint8_t kPropertyWrite = 0x08;
inline constexpr std::uint8_t kPropertyNotify = 0x10;
inline constexpr std::uint8_t kPermissionReadable = 0x01;
inline constexpr std::uint8_t kPermissionWriteable = 0x02;

// A central, stable while it stays connected.
using CentralId = Uuid;
// Names one read request, or one write batch by its first request.
using RequestId = std::uint64_t;

struct CharacteristicDefinition {
  Uuid uuid{};
  std::uint8_t properties = 0;
  std::uint8_t permissions = 0;  // values are asked for through read requests

  bool operator==(const CharacteristicDefinition&) const = default;
};

struct ServiceDefinition {
  Uuid uuid{};
  bool isPrimary = true;
  std::vector<CharacteristicDefinition> characteristics;

  bool operator==(const ServiceDefinition&) const = default;
};

struct ReadRequest {
  RequestId id = 0;
  CentralId central{};
  Uuid characteristic{};
  std::size_t offset = 0;

  bool operator==(const ReadRequest&) const = default;
};

struct WriteRequest {
  RequestId id = 0;
  CentralId central{};
  Uuid characteristic{};
  std::size_t offset = 0;
  std::optional<std::vector<std::uint8_t>> value;

  bool operator==(const WriteRequest&) const = default;
};

// What the manager tells its owner, always on the main thread.
class PeripheralDelegate {
 public:
  virtual ~PeripheralDelegate() = default;
  virtual void peripheralDidUpdateState(PeripheralState state) = 0;
  // After addService; `error` is the localized description of a failure.
  virtual void peripheralDidAddService(const std::optional<std::string>& error) = 0;
  virtual void peripheralDidStartAdvertising(const std::optional<std::string>& error) = 0;
  // Every read must be answered once with respondToRead.
  virtual void peripheralDidReceiveRead(const ReadRequest& request) = 0;
  // A batch of one or more writes, answered once with respondToWrite on the
  // first request's id.
  virtual void peripheralDidReceiveWrites(const std::vector<WriteRequest>& requests) = 0;
  virtual void peripheralCentralDidSubscribe(const CentralId& central, const Uuid& characteristic) = 0;
  virtual void peripheralCentralDidUnsubscribe(const CentralId& central, const Uuid& characteristic) = 0;
  // The central is gone (disconnected, or forgotten with the radio): its
  // identifier never comes back, so whatever is kept for it can go. Comes
  // after the unsubscriptions its leaving causes.
  virtual void peripheralCentralDidDisconnect(const CentralId& central) = 0;
  // The update queue has room again after updateValue returned false.
  virtual void peripheralIsReadyToUpdateSubscribers() = 0;
};

// One peripheral manager: its state starts unknown and the first state change
// arrives through the delegate after creation.
class PeripheralManager {
 public:
  virtual ~PeripheralManager() = default;
  virtual PeripheralState state() const = 0;
  // Null stops all further delegate calls.
  virtual void setDelegate(PeripheralDelegate* delegate) = 0;
  virtual void removeAllServices() = 0;
  virtual void addService(const ServiceDefinition& service) = 0;
  // Advertises only these service UUIDs, no local name.
  virtual void startAdvertising(const std::vector<Uuid>& serviceUUIDs) = 0;
  virtual void stopAdvertising() = 0;
  virtual bool isAdvertising() const = 0;
  // The answer to a read: `value` is the bytes from the request's offset on.
  virtual void respondToRead(RequestId request, AttResult result, const std::vector<std::uint8_t>& value) = 0;
  virtual void respondToWrite(RequestId firstRequest, AttResult result) = 0;
  // Notifies every central subscribed to `characteristic`; false when the
  // queue is full (peripheralIsReadyToUpdateSubscribers follows).
  virtual bool updateValue(const std::vector<std::uint8_t>& value, const Uuid& characteristic) = 0;
};

// Makes a manager that reports to `delegate`. Main thread.
class PeripheralFactory {
 public:
  virtual ~PeripheralFactory() = default;
  virtual std::unique_ptr<PeripheralManager> makeManager(PeripheralDelegate& delegate) = 0;
};

// A UUID from its 8-4-4-4-12 hexadecimal text (either case); none otherwise.
std::optional<Uuid> uuidFromText(std::string_view text);

}  // namespace voltaro
