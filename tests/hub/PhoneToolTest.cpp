/*
 * Runs the voltaro-phone commands that need no hub, inside the test process and at a fixed time,
 * and checks their exit status and both output streams. What the tool seals is opened with the
 * core's own channel made from the same link, and what the core seals is given to the tool, so the
 * two must agree on keys, layout and dates. The other tests cover argument errors, help and the
 * ways to pass the link, including that secrets don't show up in error output.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "hub/CodeOffer.h"
#include "hub/DeviceReportChannel.h"
#include "hub/LinkMessages.h"
#include "model/LinkPayloads.h"
#include "tests/support/Hex.h"
#include "tests/support/TempHome.h"
#include "tools/phone/PhoneTool.h"

namespace voltaro::phone {
namespace {

using testing::hexBytes;
using testing::hexText;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kLink = "voltaro://pair?secret=AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=&name=Studio";
// The same secret as in kLink, in the form --secret-b64 takes.
constexpr const char* kSecretB64 = "AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=";
const AbsoluteTime kNow = absoluteFromUnix(1'700'000'000);

struct PhoneRun {
  int status = 0;
  std::string out;
  std::string err;
};

// `input` is what the tool finds on standard input.
PhoneRun phone(std::vector<std::string> args, const std::string& input = "") {
  // The streams and the clock are handed in, so a run depends on neither the terminal nor the real
  // time. A command without --time or --now works with kNow.
  std::istringstream in(input);
  std::ostringstream out, err;
  PhoneRun run;
  run.status = runPhone(args, in, out, err, kNow);
  run.out = out.str();
  run.err = err.str();
  return run;
}

class PhoneToolTest : public ::testing::Test {
 protected:
  // Output is one line of hex.
  static Bytes sealedOutput(const PhoneRun& run) {
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    // After a failed run the caller therefore goes on with whatever bytes came out.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.ends_with('\n'));
    return hexBytes(run.out);
  }

  Pairing pairing_ = *pairingFromURL(kLink);
  // Initialised from pairing_, so it has to stay declared after it.
  PrivateChannel channel_ = *PrivateChannel::forPairing(pairing_);
};

TEST_F(PhoneToolTest, ServiceUuid) {
  // The same UUID as PairingTest expects for this secret under the name "Mac", so the name plays
  // no part in it.
  EXPECT_EQ(phone({"service-uuid", "--link", kLink}).out, "FE205989-54F2-4B3F-9729-54E6672DEE11\n");
}

TEST_F(PhoneToolTest, SealedByTheToolOpensInTheCoreAndTheReverse) {
  const Bytes sealed = sealedOutput(
      phone({"seal", "--link", kLink, "--kind", "reading", "--payload-hex", "02ff00", "--time", "1699999990.25"}));
  // Sealing adds 36 bytes to the payload: 3 + 36 = 39.
  EXPECT_EQ(sealed.size(), 39u);
  // The quarter second has to survive the trip. It has an exact binary form, so comparing for
  // equality is sound.
  EXPECT_EQ(channel_.open(sealed, MessageKind::reading, kNow),
            (OpenedMessage{hexBytes("02ff00"), absoluteFromUnix(1699999990.25)}));

  const auto core = channel_.seal(hexBytes("0102"), MessageKind::list, absoluteFromUnix(1'699'999'000));
  EXPECT_EQ(phone({"open", "--link", kLink, "--kind", "list", hexText(*core)}).out,
            "{\"time\": 1699999000, \"payload\": \"0102\"}\n");
  // The kind is bound to the sealed message. Opening a list as a family fails with status 1 and
  // prints nothing, rather than giving out a payload of the wrong kind.
  const PhoneRun wrongKind = phone({"open", "--link", kLink, "--kind", "family", hexText(*core)});
  EXPECT_EQ(wrongKind.status, 1);
  EXPECT_EQ(wrongKind.out, "");
}

TEST_F(PhoneToolTest, ReportOpensInTheCore) {
  // A reading is LEVEL:STATE:AGE, with the age in seconds before --time. In an accessory "-"
  // stands for an absent level, and only the first five colons separate fields, which is why the
  // name "Anna's Pods: Pro" keeps its own colon.
  const Bytes sealed =
      sealedOutput(phone({"report", "--link", kLink, "--time", "1700000000", "--device", "iPad", "--reading",
                          "80:charging:30", "--watch", "55:onBattery:600", "--accessories-age", "60", "--accessory",
                          "headphones:-:80:75:-:Anna's Pods: Pro", "--accessory", "mouse:40:-:-:-:M"}));
  const DeviceReport expected{DeviceKind::iPad, BatteryReading{80, ChargeState::charging, kNow - 30},
                              BatteryReading{55, ChargeState::onBattery, kNow - 600},
                              AccessoryList{{Accessory{"Anna's Pods: Pro", Accessory::Kind::headphones, {}, 80, 75, {}},
                                             Accessory{"M", Accessory::Kind::mouse, 40, {}, {}, {}}},
                                            kNow - 60}};
  EXPECT_EQ(openReport(sealed, kNow, channel_), expected);

  // Version 1, nothing but the device: three absent parts, 17-byte payload.
  const Bytes bare = sealedOutput(phone({"report", "--link", kLink, "--version", "1", "--device", "iPhone"}));
  // The 17 bytes are 1 for the version, 6 for each of the two absent readings and 4 for the absent
  // list.
  EXPECT_EQ(bare.size(), 36u + 17);
  EXPECT_EQ(openReport(bare, kNow, channel_), (DeviceReport{DeviceKind::iPhone, {}, {}, {}}));
}

TEST_F(PhoneToolTest, OfferOpensInTheCore) {
  const Bytes sealed = sealedOutput(
      phone({"offer", "--link", kLink, "--secret-b64", "//////////////////////////////////////////8=", "--device",
             "watch", "--last-used-age", "86400", "--time", "1699999950"}));
  EXPECT_EQ(sealed.size(), 74u);
  // The last-used age counts back from --time, which is 50 s before kNow, and so both are
  // subtracted. The secret is 32 bytes of 0xff.
  EXPECT_EQ(openCodeOffer(sealed, kNow, channel_), (CodeOffer{Bytes(32, 0xff), DeviceKind::watch, kNow - 50 - 86400}));
  const Bytes noDate =
      sealedOutput(phone({"offer", "--link", kLink, "--secret-b64", kSecretB64, "--device", "iphone"}));
  // Without --last-used-age the offer carries no date, and this must not turn into an age of 0.
  EXPECT_EQ(openCodeOffer(noDate, kNow, channel_)->lastUsed, std::nullopt);
}

TEST_F(PhoneToolTest, DecodesTheMacsMessages) {
  // The messages are sealed 20 s before the --now given to decode. The dates printed must follow
  // from the message's time: the iPhone reading is 100 s older than the message, so 1699999980 -
  // 100 = 1699999880.
  const AbsoluteTime sent = kNow - 20;
  const auto reading =
      channel_.seal(encodeReadingMessage(BatteryReading{64, ChargeState::pluggedIn, sent}), MessageKind::reading, sent);
  const auto none = channel_.seal(encodeReadingMessage(std::nullopt), MessageKind::reading, sent);
  const auto list = channel_.seal(encodeListPayload({Accessory{"Keys", Accessory::Kind::keyboard, 90, {}, {}, {}},
                                                     Accessory{"Pods", Accessory::Kind::headphones, {}, 80, 75, 60}}),
                                  MessageKind::list, sent);
  Family family;
  family.readings[DeviceKind::iPhone] = BatteryReading{70, ChargeState::onBattery, sent - 100};
  family.readings[DeviceKind::watch] = BatteryReading{30, ChargeState::charging, sent - 5};
  family.accessories[DeviceKind::iPad] =
      AccessoryList{{Accessory{"Pencil", Accessory::Kind::pencil, 12, {}, {}, {}}}, sent - 40};
  const auto familyMessage = channel_.seal(encodeFamilyPayload(family, sent), MessageKind::family, sent);

  struct Case {
    const char* kind;
    Bytes sealed;
    const char* json;
  };
  // A missing reading prints as null, while an accessory's missing levels are left out altogether:
  // "Keys" has only "level", "Pods" only its three parts.
  const Case cases[] = {
      {"reading", *reading,
       R"({"time": 1699999980, "reading": {"level": 64, "state": "pluggedIn", "updatedAt": 1699999980}})"},
      {"reading", *none, R"({"time": 1699999980, "reading": null})"},
      {"list", *list,
       R"({"time": 1699999980, "accessories": [{"name": "Keys", "kind": "keyboard", "level": 90}, )"
       R"({"name": "Pods", "kind": "headphones", "left": 80, "right": 75, "chargingCase": 60}]})"},
      {"family", *familyMessage,
       R"({"time": 1699999980, "readings": {"iphone": {"level": 70, "state": "onBattery", "updatedAt": 1699999880}, )"
       R"("watch": {"level": 30, "state": "charging", "updatedAt": 1699999975}}, )"
       R"("accessories": {"ipad": {"updatedAt": 1699999940, "accessories": [{"name": "Pencil", "kind": "pencil", "level": 12}]}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const PhoneRun run = phone({"decode", "--link", kLink, "--kind", c.kind, "--now", "1700000000", hexText(c.sealed)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string(c.json) + "\n");
  }
  // A list payload sealed as a reading opens but does not decode.
  const auto listAsReading = channel_.seal(hexBytes("01"), MessageKind::reading, sent);
  // Exits with 1, just like a message that can't be opened. Status 2 is kept for wrong arguments.
  EXPECT_EQ(phone({"decode", "--link", kLink, "--kind", "reading", hexText(*listAsReading)}).status, 1);
}

TEST_F(PhoneToolTest, BadUsageExitsWith2AndNeverEchoesSecrets) {
  const std::string otherSecret = "q6urq6urq6urq6urq6urq6urq6urq6urq6urq6urq6s=";
  // Some rows are close to valid: "0" is half a hex byte, version 1 can't speak for an iPad, a
  // reading needs a level, accessories need --accessories-age, and codeOffer can be sealed but not
  // decoded. otherSecret.substr(4) is proper base64 but holds only 29 bytes.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"fly"},
      {"service-uuid"},
      {"service-uuid", "--link", "voltaro://pair?secret=" + otherSecret.substr(0, 10) + "*&name=x"},
      {"service-uuid", "--link", kLink, "extra"},
      {"seal", "--link", kLink, "--kind", "hello", "--payload-hex", "00"},
      {"seal", "--link", kLink, "--kind", "list", "--payload-hex", "0"},
      {"seal", "--link", kLink, "--kind", "list", "--payload-hex", "00", "--time", "soon"},
      {"open", "--link", kLink, "--kind", "list"},
      {"open", "--link", kLink, "--kind", "list", "zz"},
      {"report", "--link", kLink},
      {"report", "--link", kLink, "--device", "pc"},
      {"report", "--link", kLink, "--device", "iPad", "--version", "1"},
      {"report", "--link", kLink, "--device", "iPad", "--version", "3"},
      {"report", "--link", kLink, "--device", "iPad", "--reading", "101:charging:0"},
      {"report", "--link", kLink, "--device", "iPad", "--reading", "50:Chargin:0"},
      {"report", "--link", kLink, "--device", "iPad", "--reading", "-:charging:0"},
      {"service-uuid", "--link", "voltaro://pair?secret=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==&name=x"},
      {"report", "--link", kLink, "--device", "iPad", "--accessory", "mouse:1:-:-:-:M"},
      {"report", "--link", kLink, "--device", "iPad", "--accessories-age", "0", "--accessory", "cat:1:-:-:-:M"},
      {"offer", "--link", kLink, "--device", "iPad", "--secret-b64", otherSecret.substr(4)},
      {"offer", "--link", kLink, "--device", "iPad"},
      {"decode", "--link", kLink, "--kind", "codeOffer", "00"},
      {"seal", "--link", kLink, "--kind", "list", "--payload-hex"},
      {"seal", "--link", kLink, "--kind", "list", "--payload-hex", "00", "--colour", "red"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& arg : args) joined += arg + " ";
    SCOPED_TRACE(joined);
    const PhoneRun run = phone(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("voltaro-phone: ")) << run.err;
    EXPECT_NE(run.err.find("usage: voltaro-phone"), std::string::npos);
    // These are the opening characters of the two secrets used above. otherSecret repeats "q6ur",
    // so even its shortened forms would be noticed if a message quoted them.
    EXPECT_EQ(run.err.find("AAECAwQF"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("q6ur"), std::string::npos) << run.err;
  }
}

TEST_F(PhoneToolTest, HelpGoesToStandardOutputAndListsTheNamesItTakes) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;                  // the usage's first words
    std::vector<std::string> listed;     // what it must say
    std::vector<std::string> notListed;  // what belongs to other commands
  };
  const std::string states = "STATE: unknown, onBattery, charging, full, pluggedIn";
  const std::string accessories =
      "accessory KIND: other, headphones, speaker, keyboard, mouse, trackpad, gameController, pencil";
  // Found in the general help and in that of watch, so its absence shows that send-report's help
  // is its own.
  const std::string pushes = "this computer's reading each time the hub pushes it";
  // Help wins over errors elsewhere in the arguments. In "seal --link --help" it stands where the
  // link's value belongs, and "nonsense --help" prints the general usage with status 0, although
  // an unknown command alone exits with 2.
  const std::vector<Case> cases = {
      {{"--help"}, "usage: voltaro-phone COMMAND", {states, accessories, "VOLTARO_HUB_SOCKET", pushes, "  seal "}, {}},
      {{"send-report", "--help"},
       "usage: voltaro-phone send-report LINK-OPTION",
       {states, accessories, "VOLTARO_HUB_SOCKET", "--accessory KIND:LEVEL:LEFT:RIGHT:CASE:NAME"},
       {pushes, "--secret-b64"}},
      {{"watch", "-h"}, "usage: voltaro-phone watch LINK-OPTION", {pushes, "VOLTARO_HUB_SOCKET"}, {"--payload-hex"}},
      {{"seal", "--link", "--help"},
       "usage: voltaro-phone seal LINK-OPTION --kind KIND --payload-hex HEX",
       {"KIND (message): reading, list, family, codeOffer, phoneReport"},
       {"VOLTARO_HUB_SOCKET", "--device"}},
      // report takes --version with a value: help still wins.
      {{"report", "--version", "2", "--help"}, "usage: voltaro-phone report LINK-OPTION", {"--version 1|2"}, {}},
      {{"nonsense", "--help"}, "usage: voltaro-phone COMMAND", {}, {}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    const PhoneRun run = phone(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with(c.starts)) << run.out;
    for (const std::string& listed : c.listed) EXPECT_NE(run.out.find(listed), std::string::npos) << listed;
    // A command's help must leave out what belongs to other commands, so printing the general text
    // for all of them would fail here.
    for (const std::string& other : c.notListed) EXPECT_EQ(run.out.find(other), std::string::npos) << other;
  }
  const PhoneRun version = phone({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("voltaro-phone ")) << version.out;
}

TEST_F(PhoneToolTest, NamesAreTakenInAnyCase) {
  // Only case is ignored, not spelling: "Chargin" is refused as bad usage in the test above.
  const PhoneRun run =
      phone({"report", "--link", kLink, "--time", "1700000000", "--device", "IPAD", "--reading", "40:ONBATTERY:0",
             "--watch", "70:pluggedin:0", "--accessories-age", "0", "--accessory", "GAMECONTROLLER:10:-:-:-:Pad"});
  const auto report = openReport(sealedOutput(run), kNow, channel_);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->device, DeviceKind::iPad);
  EXPECT_EQ(report->reading->state, ChargeState::onBattery);
  EXPECT_EQ(report->watch->state, ChargeState::pluggedIn);
  // at() throws on an empty list, which fails the test instead of reading past the end.
  EXPECT_EQ(report->accessories->accessories.at(0).kind, Accessory::Kind::gameController);
}

TEST_F(PhoneToolTest, TakesTheLinkFromAFileOrStandardInputAndNeverEchoesIt) {
  voltaro::testing::TempHome home;
  // Writes a file and returns its path. It is called while the table below is being built, so the
  // files exist before the first run, and home has to outlive the loop.
  const auto file = [&](const std::string& name, const std::string& contents) {
    voltaro::testing::writeTextFile(home.path() / name, contents);
    return (home.path() / name).string();
  };
  const std::string link(kLink);
  // "Hg==" holds a single byte, so this secret is 10 × 3 + 1 = 31 bytes.
  const std::string shortLink = "voltaro://pair?secret=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==&name=x";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    const char* problem;  // none: the service's UUID is printed
  };
  // Only the first line of a file counts, without its surrounding blanks or carriage return, so
  // files saved with either kind of line end work. An empty input and one without a link each have
  // their own message, which tells the user where to look.
  const Case cases[] = {
      {"file", {"--link-file", file("link", link + "\n")}, "", nullptr},
      {"file: first line, blanks and CRLF trimmed", {"--link-file", file("crlf", "  " + link + " \r\nnext\n")}, "",
       nullptr},
      {"standard input", {"--link", "-"}, link + "\n", nullptr},
      {"standard input without a line end", {"--link", "-"}, link, nullptr},
      {"empty standard input", {"--link", "-"}, "", "--link - found no link on standard input"},
      {"missing file", {"--link-file", (home.path() / "none").string()}, "", "can't be read: No such file"},
      {"empty file", {"--link-file", file("empty", "\n")}, "", "holds no link"},
      {"both", {"--link", kLink, "--link-file", file("both", link)}, "", "give --link or --link-file, not both"},
      {"neither", {}, "", "--link-file or --link is required"},
      {"file holding a bad link", {"--link-file", file("short", shortLink)}, "",
       "--link is not a pairing link: its secret must be 32 bytes"},
      {"file option without a value", {"--link-file"}, "", "--link-file needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"service-uuid"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const PhoneRun run = phone(args, c.input);
    // Checked before the cases part, so it holds for successful runs as well as for each kind of
    // failure.
    EXPECT_EQ(run.err.find("AAECAwQF"), std::string::npos) << run.err;
    if (!c.problem) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "FE205989-54F2-4B3F-9729-54E6672DEE11\n");
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
  }
}

TEST_F(PhoneToolTest, ALinkWhoseSecretIsNot32BytesIsABadLink) {
  // 31 bytes of secret: well-formed base64, still not a pairing.
  const PhoneRun run =
      phone({"read", "reading", "--link", "voltaro://pair?secret=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==&name=x"});
  // Status 2 and not 3: read normally talks to a hub, and this fixture starts none, so the link
  // must be refused before a connection is tried. The link parser itself takes shorter secrets, as
  // PairingTest shows with two bytes, so the length is a separate condition.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--link is not a pairing link: its secret must be 32 bytes"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace voltaro::phone
