/*
 * Builds the help text from one table of synopses and a few shared notes. phoneUsage lists the
 * whole table in two groups, first the commands that work without the hub and then those that talk
 * to it. commandUsage picks a single entry by name. Both lay out entries with `lines` and end with
 * the same notes, so wording changed in the table or the notes shows in both.
 */
#include "tools/phone/PhoneUsage.h"

#include <vector>

namespace voltaro::phone {
namespace {

// Help for one command. The views do not own their text, so they must point at string literals or
// other storage that lives as long as the table.
struct Synopsis {
  std::string_view name;
  std::vector<std::string_view> lines;  // the first starts with the name; the others go on with its options
  bool isCentral = false;               // talks to the loopback hub
};

// The names must match those in the command table of runPhone, which looks help up by name; a
// command with no entry here gets the general usage instead. Entries print in this order within
// their group.
const std::vector<Synopsis>& synopses() {
  static const std::vector<Synopsis> list = {
      {"service-uuid", {"service-uuid LINK-OPTION"}},
      {"seal", {"seal LINK-OPTION --kind KIND --payload-hex HEX [--time T]"}},
      {"open", {"open LINK-OPTION --kind KIND [--now T] SEALED_HEX"}},
      {"report",
       {"report LINK-OPTION [--time T] [--version 1|2] --device DEVICE [--reading LEVEL:STATE:AGE]",
        "[--watch LEVEL:STATE:AGE] [--accessories-age AGE] [--accessory KIND:LEVEL:LEFT:RIGHT:CASE:NAME]..."}},
      {"offer", {"offer LINK-OPTION --secret-b64 B64 --device DEVICE [--last-used-age AGE] [--time T]"}},
      {"decode", {"decode LINK-OPTION --kind reading|list|family [--now T] SEALED_HEX"}},
      {"read", {"read reading|list|family LINK-OPTION [--socket PATH]"}, true},
      {"send-report",
       {"send-report LINK-OPTION [--socket PATH] [--sealed-with LINK] [--time T] [--version 1|2]",
        "--device DEVICE [--reading LEVEL:STATE:AGE] [--watch LEVEL:STATE:AGE] [--accessories-age AGE]",
        "[--accessory KIND:LEVEL:LEFT:RIGHT:CASE:NAME]...",
        "seals a report as report does (with the secret of --sealed-with, if given) and writes it to the hub"},
       true},
      {"send-offer",
       {"send-offer LINK-OPTION [--socket PATH] [--sealed-with LINK] --secret-b64 B64 --device DEVICE",
        "[--last-used-age AGE] [--time T]",
        "seals an offer as offer does (with the secret of --sealed-with, if given) and writes it to the hub"},
       true},
      {"watch",
       {"watch LINK-OPTION [--socket PATH] --count N [--timeout SECONDS]",
        "prints this computer's reading each time the hub pushes it, COUNT times"},
       true},
  };
  return list;
}

// Ends in a full stop and a newline, which phoneUsage relies on when it turns the note into a
// heading.
constexpr std::string_view kCentralNote =
    "As a central of the loopback hub (--socket, else VOLTARO_HUB_SOCKET, else\n"
    "$XDG_RUNTIME_DIR/voltaro-hub.socket).\n";

constexpr std::string_view kSharedNotes =
    "KIND (message): reading, list, family, codeOffer, phoneReport\n"
    "Case-insensitive names:\n"
    "  DEVICE: iphone (a phone), ipad (a tablet), watch, mac (this computer)\n"
    "  STATE: unknown, onBattery, charging, full, pluggedIn\n"
    "  accessory KIND: other, headphones, speaker, keyboard, mouse, trackpad, gameController, pencil\n"
    "LINK is the pairing link (voltaro://pair?secret=…&name=…) with a 32-byte secret. LINK-OPTION is\n"
    "  --link-file PATH   the first line of the file PATH\n"
    "  --link -           the first line of standard input\n"
    "  --link LINK        for tests only: every user can read a command line\n"
    "Times are Unix seconds, ages seconds before the message time, bytes hex. In --accessory, '-'\n"
    "marks an absent LEVEL, LEFT, RIGHT or CASE; --reading and --watch always carry a level (leave\n"
    "them out for none).\n"
    "A write prints {\"result\": 0}, or the ATT result with its meaning; exit 0, 1 (does not open or\n"
    "decode), 2 (usage) or 3 (the hub can't be reached or refused).\n";

// Puts `first` before the opening line and `rest` before each further line, ending each with a
// newline. With two and six spaces, report starts at column two and its --watch line is indented
// by six.
std::string lines(const Synopsis& synopsis, std::string_view first, std::string_view rest) {
  std::string text;
  for (std::size_t i = 0; i < synopsis.lines.size(); ++i) {
    text += i == 0 ? first : rest;
    text += synopsis.lines[i];
    text += '\n';
  }
  return text;
}

}  // namespace

std::string phoneUsage() {
  std::string text =
      "usage: voltaro-phone COMMAND LINK-OPTION ...\n       voltaro-phone COMMAND --help\n"
      "       voltaro-phone --help | --version\n";
  for (const Synopsis& synopsis : synopses()) {
    if (!synopsis.isCentral) text += lines(synopsis, "  ", "      ");
  }
  // Cuts the final full stop and newline and puts a colon and newline in their place, so the note
  // introduces the hub commands listed below it. A note with a different ending would lose other
  // characters.
  text += kCentralNote.substr(0, kCentralNote.size() - 2);
  text += ":\n";
  for (const Synopsis& synopsis : synopses()) {
    if (synopsis.isCentral) text += lines(synopsis, "  ", "      ");
  }
  return text + std::string(kSharedNotes);
}

// Matches the name exactly and yields none for an unknown one, leaving the fallback to the caller.
std::optional<std::string> commandUsage(std::string_view command) {
  for (const Synopsis& synopsis : synopses()) {
    if (synopsis.name != command) continue;
    std::string text = lines(synopsis, "usage: voltaro-phone ", "         ");
    // Here the note stands as a sentence after the synopsis, so it keeps its full stop. Commands
    // that do not talk to the hub leave it out.
    if (synopsis.isCentral) text += kCentralNote;
    return text + std::string(kSharedNotes);
  }
  return std::nullopt;
}

}  // namespace voltaro::phone
