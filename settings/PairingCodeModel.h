#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/MainLoop.h"
#include "hub/Pairing.h"
#include "settings/QrCode.h"

namespace voltaro {

inline constexpr const char* kPairingTitle = "Connect your phone or tablet";
// What is true here: KDE Connect's phones need no code; the code is for a
// phone application that speaks Voltaro's link, and for voltaro-phone. No
// nearby-share service, so the sentence offers copying only.
inline constexpr const char* kPairingInstructions =
    "Phones paired in KDE Connect appear here on their own. This code is for a phone app that speaks Voltaro's "
    "link, and for voltaro-phone: point it at the code, or click Copy Code and paste it there. Only share it with "
    "your own devices.";
inline constexpr const char* kPairingUnsavedText =
    "Voltaro couldn't save this code, so it changes the next time you open the app.";
inline constexpr const char* kPairingQrLabel = "QR code for connecting your phone or tablet";
inline constexpr const char* kMakeNewCodeHelp = "Disconnects every device that scanned this one";

// What the pairing block shows, from the model's current pairing.
struct PairingCodeContent {
  bool showsTitle = false;
  std::string link;
  std::optional<QrCode> qrCode;  // left out when none can be made
  std::string copyLabel;         // "Copy Code", or "Copied" just after a copy
  std::string copySymbol;        // "doc.on.doc", or "checkmark" with "Copied"
  bool showsUnsavedWarning = false;
  bool showsMakeNewCode = false;

  bool operator==(const PairingCodeContent&) const = default;
};

// The pairing block's one piece of state: "Copied" for 2 seconds after each
// copy. Main loop only.
class PairingCodeModel {
 public:
  using Clipboard = std::function<void(const std::string&)>;
  static constexpr double kCopiedSeconds = 2;

  PairingCodeModel(MainLoop& loop, Clipboard clipboard) : loop_(loop), clipboard_(std::move(clipboard)) {}
  ~PairingCodeModel();
  PairingCodeModel(const PairingCodeModel&) = delete;
  PairingCodeModel& operator=(const PairingCodeModel&) = delete;

  bool isCopied() const { return isCopied_; }
  // Encodes the link again on every call, so a new pairing shows at once.
  PairingCodeContent content(const Pairing& pairing, bool hasPairedPhone, bool isPairingSaved) const;
  // Puts the link on the clipboard; each click starts its own reset.
  void copy(const std::string& link);

  // Called when isCopied() changes.
  std::function<void()> onChange;

 private:
  MainLoop& loop_;
  Clipboard clipboard_;
  bool isCopied_ = false;
  std::vector<MainLoop::TaskId> resets_;
  Lifetime lifetime_;
};

}  // namespace voltaro
