/*
 * Simulates a Bluetooth peripheral manager from both sides. Code under test calls the manager
 * interface, which records services, advertising, responses and updates; the test calls the
 * platform side, which forwards events to the delegate. Read and write requests get rising ids,
 * and responses are matched to them by id. The factory gives its caller a thin handle and keeps
 * the fake behind it, so the records survive the handle's destruction.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "hub/Peripheral.h"

namespace voltaro::testing {

// A peripheral manager that records every call; tests play the platform by
// calling the delegate (deliver… helpers) and read what was answered.
class FakePeripheral final : public PeripheralManager {
 public:
  // Comparable as a whole, so a test can check result and bytes together. Write responses carry an
  // empty value.
  struct Response {
    AttResult result = AttResult::success;
    std::vector<std::uint8_t> value;
    bool operator==(const Response&) const = default;
  };
  struct Update {
    std::vector<std::uint8_t> value;
    Uuid characteristic{};
  };

  explicit FakePeripheral(PeripheralDelegate& delegate) : delegate_(&delegate) {}

  PeripheralState state() const override { return state_; }
  void setDelegate(PeripheralDelegate* delegate) override {
    delegate_ = delegate;
    // Stays true once the delegate has been cleared, even if another is set later.
    if (!delegate) delegateCleared = true;
  }
  void removeAllServices() override {
    ++removeAllCount;
    // Clears the services only; advertising goes on until it is stopped or the state changes.
    services.clear();
  }
  void addService(const ServiceDefinition& service) override { services.push_back(service); }
  void startAdvertising(const std::vector<Uuid>& uuids) override {
    advertised.push_back(uuids);
    advertising = true;
  }
  void stopAdvertising() override {
    ++stopAdvertisingCount;
    advertising = false;
  }
  bool isAdvertising() const override { return advertising; }
  void respondToRead(RequestId id, AttResult result, const std::vector<std::uint8_t>& value) override {
    responses.emplace_back(id, Response{result, value});
  }
  void respondToWrite(RequestId id, AttResult result) override {
    // Runs before the response is stored, so the hook can inspect what had already happened by the
    // time the write was answered.
    if (onRespondToWrite) onRespondToWrite();
    responses.emplace_back(id, Response{result, {}});
  }
  bool updateValue(const std::vector<std::uint8_t>& value, const Uuid& characteristic) override {
    // Recorded before the answer is given, so refused updates appear in the list as well.
    updates.push_back({value, characteristic});
    return updatesAccepted;
  }

  // The platform's side.
  PeripheralDelegate* delegate() const { return delegate_; }
  void changeState(PeripheralState state) {
    // Stored before the delegate is told, so state() agrees with the reported value inside the
    // callback.
    state_ = state;
    // Leaving poweredOn ends advertising without counting as a stopAdvertising() call. Returning
    // to poweredOn does not resume it; startAdvertising() has to be called again.
    if (state != PeripheralState::poweredOn) advertising = false;
    if (delegate_) delegate_->peripheralDidUpdateState(state);
  }
  void finishAddingService(std::optional<std::string> error = std::nullopt) {
    if (delegate_) delegate_->peripheralDidAddService(error);
  }
  // Answers the read and returns what came back.
  std::optional<Response> read(const CentralId& central, const Uuid& characteristic, std::size_t offset) {
    const RequestId id = nextId_++;
    if (delegate_) delegate_->peripheralDidReceiveRead({id, central, characteristic, offset});
    return responseTo(id);
  }
  // Delivers the batch in the order given; the ids of the requests count up.
  std::optional<Response> write(std::vector<WriteRequest> batch) {
    // Overwrites any ids set by the test. After one read took id 1, a batch of three gets 2, 3 and
    // 4.
    for (auto& request : batch) request.id = nextId_++;
    if (delegate_) delegate_->peripheralDidReceiveWrites(batch);
    // Looks only for a response to the first request: for ids 2, 3 and 4 it searches for 2. An
    // answer given under another id yields nullopt here but still appears in responses. An empty
    // batch reaches the delegate too, but has no id to look up.
    return batch.empty() ? std::nullopt : responseTo(batch.front().id);
  }
  void subscribe(const CentralId& central, const Uuid& characteristic) {
    if (delegate_) delegate_->peripheralCentralDidSubscribe(central, characteristic);
  }
  void unsubscribe(const CentralId& central, const Uuid& characteristic) {
    if (delegate_) delegate_->peripheralCentralDidUnsubscribe(central, characteristic);
  }
  void disconnect(const CentralId& central) {
    if (delegate_) delegate_->peripheralCentralDidDisconnect(central);
  }

  // How many responses the request got, and the first of them.
  std::size_t responseCount(RequestId id) const {
    std::size_t count = 0;
    for (const auto& [answered, response] : responses) count += answered == id ? 1 : 0;
    return count;
  }
  std::optional<Response> responseTo(RequestId id) const {
    for (const auto& [answered, response] : responses) {
      if (answered == id) return response;
    }
    return std::nullopt;
  }
  // After a batch this is the id of its last request, not the first one that write() looks up.
  // Before any request it is 0, an id that is not handed out.
  RequestId lastRequestId() const { return nextId_ - 1; }

  std::vector<ServiceDefinition> services;
  std::vector<std::vector<Uuid>> advertised;
  std::vector<std::pair<RequestId, Response>> responses;
  std::vector<Update> updates;
  bool advertising = false;
  // Set to false to make updateValue() report that the update was not taken.
  bool updatesAccepted = true;
  std::function<void()> onRespondToWrite;  // runs as a write is answered
  bool delegateCleared = false;
  // Set by the factory's handle when it is destroyed; a fake created directly by a test keeps it
  // false.
  bool released = false;  // its owner destroyed it
  int removeAllCount = 0;
  int stopAdvertisingCount = 0;

 private:
  // Not owned, and may become null; the delivering methods check it and then skip the call.
  PeripheralDelegate* delegate_;
  PeripheralState state_ = PeripheralState::unknown;
  RequestId nextId_ = 1;
};

// Hands out FakePeripherals through handles and keeps the fakes themselves,
// so a test can still read a manager the broadcaster has let go.
class FakePeripheralFactory final : public PeripheralFactory {
 public:
  std::unique_ptr<PeripheralManager> makeManager(PeripheralDelegate& delegate) override {
    // Held by unique_ptr so that a fake keeps its address when the vector grows, since handles and
    // tests hold references to it.
    made.push_back(std::make_unique<FakePeripheral>(delegate));
    return std::make_unique<Handle>(*made.back());
  }
  // Requires at least one makeManager() call, because back() on an empty vector is undefined.
  FakePeripheral& latest() { return *made.back(); }
  std::vector<std::unique_ptr<FakePeripheral>> made;

 private:
  // Forwards each call to its fake and adds nothing but the release mark.
  class Handle final : public PeripheralManager {
   public:
    explicit Handle(FakePeripheral& fake) : fake_(fake) {}
    // Writes into the fake, so the factory that owns it must outlive the handles.
    ~Handle() override { fake_.released = true; }
    PeripheralState state() const override { return fake_.state(); }
    void setDelegate(PeripheralDelegate* delegate) override { fake_.setDelegate(delegate); }
    void removeAllServices() override { fake_.removeAllServices(); }
    void addService(const ServiceDefinition& service) override { fake_.addService(service); }
    void startAdvertising(const std::vector<Uuid>& uuids) override { fake_.startAdvertising(uuids); }
    void stopAdvertising() override { fake_.stopAdvertising(); }
    bool isAdvertising() const override { return fake_.isAdvertising(); }
    void respondToRead(RequestId id, AttResult result, const std::vector<std::uint8_t>& value) override {
      fake_.respondToRead(id, result, value);
    }
    void respondToWrite(RequestId id, AttResult result) override { fake_.respondToWrite(id, result); }
    bool updateValue(const std::vector<std::uint8_t>& value, const Uuid& characteristic) override {
      return fake_.updateValue(value, characteristic);
    }

   private:
    FakePeripheral& fake_;  // non-owned
  };
};

}  // namespace voltaro::testing
