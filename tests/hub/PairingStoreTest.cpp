/*
 * Checks how a pairing is kept as JSON in keychain items, using an in-memory keychain whose
 * contents, calls and results the tests can inspect or force. Saving replaces what was there, and
 * loading keeps a missing item apart from a failed read. The longest test walks an offered code
 * from saveOffered to settle and reloads after every keychain change, so an interruption at any of
 * those points must leave a usable code.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "hub/PairingStore.h"
#include "tests/support/FakeKeychain.h"

namespace voltaro {
namespace {

using testing::FakeKeychain;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

class PairingStoreTest : public ::testing::Test {
 protected:
  // Must stay declared above store_, because members are built in declaration order and store_ is
  // constructed from it.
  FakeKeychain keychain_;
  PairingStore store_{keychain_, "app.voltaro.VoltaroMac"};
  const FakeKeychain::Key item_{"genericPassword", "app.voltaro.VoltaroMac", "pairing"};
  const Pairing pairing_{Bytes(32, 0xab), "Studio", DeviceKind::mac};
};

TEST_F(PairingStoreTest, NoItemIsNoPairingAndNoError) { EXPECT_EQ(store_.load(), PairingStore::LoadResult{}); }

TEST_F(PairingStoreTest, SavesTheJsonUnderServiceAndAccountThenLoadsIt) {
  EXPECT_EQ(store_.save(pairing_), std::nullopt);
  ASSERT_TRUE(keychain_.items.contains(item_));
  // The comparison covers the exact text, key order included. The secret is base64: three ab bytes
  // give q6ur, and the two left over from 32 give q6s=.
  EXPECT_EQ(keychain_.items[item_],
            bytesOf(R"({"secret":"q6urq6urq6urq6urq6urq6urq6urq6urq6urq6urq6s=","macName":"Studio","madeOn":"mac"})"));
  EXPECT_EQ(store_.load().pairing, pairing_);
}

TEST_F(PairingStoreTest, SaveDeletesFirstSoTwoSavesLeaveOneItem) {
  store_.save(pairing_);
  keychain_.calls.clear();
  EXPECT_EQ(store_.save(pairing_), std::nullopt);
  // The offered code's item goes first, then the pairing's is replaced.
  EXPECT_EQ(keychain_.calls,
            (std::vector{FakeKeychain::Call::deleteItem, FakeKeychain::Call::deleteItem, FakeKeychain::Call::add}));
  EXPECT_EQ(keychain_.items.size(), 1u);
}

TEST_F(PairingStoreTest, FailedAddReportsItsStatusAndTheOldItemIsGone) {
  store_.save(pairing_);
  keychain_.addStatus = -25308;
  EXPECT_EQ(store_.save(Pairing{Bytes(32, 1), "Other", DeviceKind::mac}),
            PairingStore::Error(PairingStore::KeychainError{-25308}));
  // The delete has already happened when the add fails, so neither the old pairing nor the new one
  // remains.
  EXPECT_TRUE(keychain_.items.empty());
}

TEST_F(PairingStoreTest, LoadFailures) {
  using Error = PairingStore::Error;
  const Error corrupt =
      PairingStore::DecodingError{"The data couldn't be read because it isn't in the correct format."};
  struct Case {
    const char* name;
    std::int32_t status;
    std::optional<Bytes> data;
    Error expected;
  };
  // Success without data is reported as a keychain error with status 0, whereas data that is
  // present but empty counts as corrupt, like text that does not parse.
  const Case cases[] = {
      {"keychain refuses", kKeychainAuthFailed, std::nullopt, PairingStore::KeychainError{kKeychainAuthFailed}},
      {"success without data", kKeychainSuccess, std::nullopt, PairingStore::KeychainError{0}},
      {"empty data", kKeychainSuccess, Bytes{}, corrupt},
      {"not JSON", kKeychainSuccess, bytesOf("secret"), corrupt},
      {"unknown madeOn", kKeychainSuccess, bytesOf(R"({"secret":"AAEC","macName":"M","madeOn":"pc"})"), corrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keychain_.copyStatus = c.status;
    keychain_.copyData = c.data;
    const auto result = store_.load();
    EXPECT_FALSE(result.pairing.has_value());
    EXPECT_EQ(result.error, c.expected);
  }
}

// Records the items after every change, as a process killed right then would
// leave them.
class SteppedKeychain final : public Keychain {
 public:
  KeychainResult copyMatching(const KeychainQuery& query) override { return inner.copyMatching(query); }
  std::int32_t deleteItem(const KeychainQuery& query) override { return step(inner.deleteItem(query)); }
  std::int32_t add(const KeychainQuery& query, std::span<const std::uint8_t> data) override {
    return step(inner.add(query, data));
  }
  // The inner call runs while the argument is evaluated, so the snapshot shows the items after the
  // change. A delete that removes nothing or a failed call still adds a step.
  std::int32_t step(std::int32_t status) {
    steps.push_back(inner.items);
    return status;
  }
  FakeKeychain inner;
  std::vector<std::map<FakeKeychain::Key, Bytes>> steps;
};

TEST(PairingStoreOfferTest, EveryStepFromOfferToSettleLoadsAsTheCodeInUseOrBoth) {
  const Pairing old{Bytes(32, 0x11), "Desk", DeviceKind::mac};
  const Pairing offered{Bytes(32, 0x42), "Desk", DeviceKind::mac};
  for (const bool settlesOnOffered : {true, false}) {
    SCOPED_TRACE(settlesOnOffered ? "settles on the offered code" : "settles on the old code");
    SteppedKeychain keychain;
    PairingStore store(keychain, "s");
    ASSERT_FALSE(store.save(old));
    keychain.steps.clear();
    ASSERT_FALSE(store.saveOffered(offered));
    const std::size_t offeredSteps = keychain.steps.size();
    const Pairing& kept = settlesOnOffered ? offered : old;
    ASSERT_FALSE(store.settle(kept));
    // Settling must change the keychain at least once, so the last snapshot belongs to settle and
    // not to the offer.
    ASSERT_GT(keychain.steps.size(), offeredSteps);
    for (std::size_t i = 0; i < keychain.steps.size(); ++i) {
      SCOPED_TRACE("after change " + std::to_string(i + 1));
      FakeKeychain left;
      left.items = keychain.steps[i];
      // A new store over the copied items can rely only on what was persisted, as after a restart.
      const auto loaded = PairingStore(left, "s").load();
      ASSERT_FALSE(loaded.error);
      // If the offer took two changes and settling two more, snapshot 1 must load the old code, 2
      // and 3 both codes or just the kept one, and 4 exactly the kept one.
      if (i + 1 == keychain.steps.size()) {
        EXPECT_EQ(loaded, (PairingStore::LoadResult{kept, std::nullopt, std::nullopt}));
      } else if (i + 1 < offeredSteps) {
        EXPECT_EQ(loaded.pairing, old) << "the phone has heard nothing yet";
      } else {
        // Both are still found, or only the one settled on.
        const bool both = loaded.pairing == old && loaded.offered == offered;
        EXPECT_TRUE(both || loaded == (PairingStore::LoadResult{kept, std::nullopt, std::nullopt}));
      }
    }
  }
}

TEST(KeychainServiceTest, IsTheApplicationsIdentifier) {
  struct Case {
    std::optional<std::string> identifier;
    const char* service;
  };
  // Only a trailing .widget is dropped; the one inside app.widget.tool stays. A missing or empty
  // identifier falls back to Voltaro.
  const Case cases[] = {
      {"app.voltaro.VoltaroMac", "app.voltaro.VoltaroMac"},
      {"app.voltaro.VoltaroMac.widget", "app.voltaro.VoltaroMac"},
      {"app.widget.tool", "app.widget.tool"},
      {std::nullopt, "Voltaro"},
      {"", "Voltaro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    EXPECT_EQ(keychainService(AppInfo{c.identifier, "1.0", "group"}), c.service);
  }
  // Both processes must arrive at the same service, or the widget would look for the pairing under
  // a different item.
  EXPECT_EQ(keychainService(widgetInfo()), keychainService(applicationInfo()));
}

}  // namespace
}  // namespace voltaro
