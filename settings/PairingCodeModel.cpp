/*
 * Works out what the pairing block shows and keeps its "Copied" state. copy() sets that state and
 * posts a task that clears it; onChange tells the view to ask for content() again.
 */
#include "settings/PairingCodeModel.h"

#include <algorithm>

namespace voltaro {

PairingCodeModel::~PairingCodeModel() {
  for (MainLoop::TaskId id : resets_) loop_.cancel(id);
}

PairingCodeContent PairingCodeModel::content(const Pairing& pairing, bool hasPairedPhone,
                                             bool isPairingSaved) const {
  PairingCodeContent content;
  content.showsTitle = !hasPairedPhone;
  content.link = pairingURL(pairing);
  content.qrCode = encodeQrCode(content.link);
  content.copyLabel = isCopied_ ? "Copied" : "Copy Code";
  content.copySymbol = isCopied_ ? "checkmark" : "doc.on.doc";
  content.showsUnsavedWarning = !isPairingSaved;
  content.showsMakeNewCode = hasPairedPhone;
  return content;
}

void PairingCodeModel::copy(const std::string& link) {
  if (clipboard_) clipboard_(link);
  const bool changed = !isCopied_;
  isCopied_ = true;
  // The id exists only once post() has returned, but the task needs it to leave resets_, so both
  // share this cell.
  auto id = std::make_shared<MainLoop::TaskId>(0);
  *id = loop_.post(lifetime_.guard([this, id] {
                     std::erase(resets_, *id);
                     // Another click's reset may have cleared the state already; then there is no
                     // change to report.
                     if (!isCopied_) return;
                     isCopied_ = false;
                     if (onChange) onChange();
                   }),
                   kCopiedSeconds);
  resets_.push_back(*id);
  if (changed && onChange) onChange();
}

}  // namespace voltaro
