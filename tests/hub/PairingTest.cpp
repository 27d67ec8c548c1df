#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "base/Json.h"
#include "hub/Pairing.h"
#include "tests/support/Hex.h"

namespace voltaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes 0x00 to 0x1f. Since 32 bytes are ten groups of three and two left over, the base64 has
// 44 characters and ends in one "=".
Bytes countingSecret() {
  Bytes secret;
  for (int i = 0; i < 32; ++i) secret.push_back(static_cast<std::uint8_t>(i));
  return secret;
}

// Base64 "+/+/…+/8=": every "+" and "/" the alphabet has.
Bytes plusSlashSecret() {
  Bytes secret;
  // fb ff bf splits into the six-bit values 62, 63, 62, 63, which are "+/+/". The closing fb ff
  // gives 62, 63, 60, hence "+/8=", and brings the length to 32.
  for (int i = 0; i < 10; ++i) secret.insert(secret.end(), {0xfb, 0xff, 0xbf});
  secret.insert(secret.end(), {0xfb, 0xff});
  return secret;
}

TEST(PairingTest, JsonHasTheThreeKeysInOrder) {
  const Pairing pairing{countingSecret(), "Anna's Mac", DeviceKind::iPad};
  EXPECT_EQ(dumpJson(toJson(pairing)),
            R"({"secret":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=","macName":"Anna's Mac","madeOn":"ipad"})");
  EXPECT_EQ(pairingFromJson(*parseJson(dumpJson(toJson(pairing)))), pairing);
}

TEST(PairingTest, ReadsJsonLeniently_OnlySecretAndNameRequired) {
  struct Case {
    const char* json;
    std::optional<DeviceKind> madeOn;  // none: the document is refused
  };
  // A missing or null madeOn reads as mac, but a value that is no known kind refuses the whole
  // document. The secret must be padded standard base64 here: "AA-C" and "AAE" fail, although
  // links take the "-" alphabet and missing padding.
  const Case cases[] = {
      {R"({"secret":"AAEC","macName":"M"})", DeviceKind::mac},
      {R"({"secret":"AAEC","macName":"M","madeOn":null,"extra":1})", DeviceKind::mac},
      {R"({"secret":"AAEC","macName":"M","madeOn":"watch"})", DeviceKind::watch},
      {R"({"secret":"AAEC","macName":"M","madeOn":"android"})", std::nullopt},
      {R"({"secret":"AAEC","macName":"M","madeOn":3})", std::nullopt},
      {R"({"secret":"AAEC"})", std::nullopt},
      {R"({"macName":"M"})", std::nullopt},
      {R"({"secret":"AA-C","macName":"M"})", std::nullopt},
      {R"({"secret":"AAE","macName":"M"})", std::nullopt},
      {R"(["AAEC","M"])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const auto pairing = pairingFromJson(*parseJson(c.json));
    // This stops the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(pairing.has_value(), c.madeOn.has_value());
    if (!pairing) continue;
    EXPECT_EQ(pairing->secret, (Bytes{0x00, 0x01, 0x02}));
    EXPECT_EQ(pairing->macName, "M");
    EXPECT_EQ(pairing->madeOn, *c.madeOn);
  }
}

TEST(PairingTest, MakesA32ByteRandomSecretNamedAfterTheMac) {
  const auto a = makePairing("Studio");
  const auto b = makePairing("");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->secret.size(), 32u);
  EXPECT_NE(a->secret, b->secret);
  EXPECT_EQ(a->macName, "Studio");
  EXPECT_EQ(b->macName, "Computer");
  EXPECT_EQ(a->madeOn, DeviceKind::mac);
}

// One secret gives four UUIDs, so the kind takes part in the derivation. The values are a
// contract: a phone looks for its hub by this UUID, and a changed derivation would cut existing
// pairings off.
TEST(PairingTest, ServiceUuidKnownAnswersForEachHubKind) {
  const Pairing pairing{countingSecret(), "Mac", DeviceKind::mac};
  EXPECT_EQ(uuidText(serviceUUID(pairing)), "FE205989-54F2-4B3F-9729-54E6672DEE11");
  EXPECT_EQ(uuidText(serviceUUID(pairing, DeviceKind::iPhone)), "97E736EC-44AA-45D6-B22C-051D12A0B78C");
  EXPECT_EQ(uuidText(serviceUUID(pairing, DeviceKind::iPad)), "BC8F281F-4B73-4306-A1B5-384FA4972F33");
  EXPECT_EQ(uuidText(serviceUUID(pairing, DeviceKind::watch)), "7A3B96C6-9D0C-42E8-94DE-22A49A82E421");
}

TEST(PairingTest, ServiceUuidAlwaysHasVersion4AndTheRfc4122Variant) {
  std::set<char> variants;
  for (int i = 0; i < 64; ++i) {
    // i * 7 passes 255 and wraps in the cast, but 7 is odd, so the 64 fill bytes are still all
    // different.
    const Pairing pairing{Bytes(32, static_cast<std::uint8_t>(i * 7)), "Mac", DeviceKind::mac};
    const std::string text = uuidText(serviceUUID(pairing));
    ASSERT_EQ(text.size(), 36u);
    // The text is grouped 8-4-4-4-12, so index 14 is the version digit and index 19 starts the
    // fourth group. Its top two bits are fixed to 10, which leaves 8, 9, A or B.
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
    variants.insert(text[19]);
  }
  EXPECT_GT(variants.size(), 1u);  // the other variant bits come from the key
}

TEST(PairingTest, LinkTexts) {
  struct Case {
    const char* name;
    Pairing pairing;
    const char* url;
  };
  // The kind is written as "on" only when it isn't mac, and a link without it reads as mac. Within
  // the name "=" stays as it is, while "+", "&", "#", "?" and "/" are escaped.
  const Case cases[] = {
      {"mac-made: two items",
       {countingSecret(), "Studio", DeviceKind::mac},
       "voltaro://pair?secret=AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=&name=Studio"},
      {"plus and slash become dash and underscore",
       {plusSlashSecret(), "Mac", DeviceKind::mac},
       "voltaro://pair?secret=-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_8=&name=Mac"},
      {"made on an iPad: three items",
       {countingSecret(), "Anna’s iPad", DeviceKind::iPad},
       "voltaro://pair?secret=AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=&name=Anna%E2%80%99s%20iPad&on=ipad"},
      {"reserved characters in the name",
       {countingSecret(), "A+B & C=D #1?/", DeviceKind::watch},
       "voltaro://"
       "pair?secret=AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=&name=A%2BB%20%26%20C=D%20%231%3F%2F&on=watch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pairingURL(c.pairing), c.url);
    EXPECT_EQ(pairingFromURL(c.url), c.pairing);
  }
}

TEST(PairingTest, ParsesOnlyPairingLinks) {
  // Each link has one defect: wrong scheme, no secret, no name, a character outside base64, a
  // cut-off percent escape, an unknown kind.
  for (const char* url : {"https://pair?secret=AAEC&name=M", "voltaro://pair?name=M", "voltaro://pair?secret=AAEC",
                          "voltaro://pair?secret=A*EC&name=M", "voltaro://pair?secret=AAEC&name=%E",
                          "voltaro://pair?secret=AAEC&name=M&on=pc"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(pairingFromURL(url).has_value());
  }
  // Missing padding and unknown keys are tolerated.
  EXPECT_EQ(pairingFromURL("voltaro://pair?x=1&secret=AAE&name=M"), (Pairing{{0x00, 0x01}, "M", DeviceKind::mac}));
}

// A standard form parser (Python's urllib, which reads "+" as a space) must
// give back exactly the values written.
TEST(PairingTest, StandardQueryParserReadsBackTheValues) {
  if (std::system("python3 -c 'import urllib.parse' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not available";
  // The literal "%20" in the name must come back as those three characters, which works only if
  // "%" itself is escaped.
  const Pairing pairing{plusSlashSecret(), "Zoë’s MacBook Pro + 2 & co=1 #7 ?%20", DeviceKind::iPhone};
  ::setenv("VOLTARO_TEST_URL", pairingURL(pairing).c_str(), 1);
  // The link travels in the environment, so the shell never has to quote its characters.
  FILE* pipe = ::popen(
      "python3 -c 'import os, urllib.parse as u; q = u.urlsplit(os.environ[\"VOLTARO_TEST_URL\"]).query; "
      "print(\"\\n\".join(k + \"=\" + v for k, v in u.parse_qsl(q, keep_blank_values=True)))'",
      "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ASSERT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(output,
            "secret=-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_8=\n"
            "name=Zoë’s MacBook Pro + 2 & co=1 #7 ?%20\n"
            "on=iphone\n");
}

}  // namespace
}  // namespace voltaro
