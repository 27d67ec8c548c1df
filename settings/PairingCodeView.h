#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "base/MainLoop.h"
#include "glyphs/SymbolSet.h"
#include "settings/PairingCodeModel.h"

class QVBoxLayout;

namespace voltaro {

// The QR code at 180 × 180 points on a white rounded square with 12 points of
// padding; each module a crisp square (no smoothing).
class QrCodeView final : public QWidget {
 public:
  static constexpr int kCodeSide = 180;
  static constexpr int kPadding = 12;
  static constexpr int kModulePixels = 8;

  explicit QrCodeView(const QrCode& code, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {kCodeSide + 2 * kPadding, kCodeSide + 2 * kPadding}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;  // kModulePixels pixels a module
};

// The pairing block: title, QR code, instructions, "Copy Code", the unsaved
// warning and "Make a New Code". Rebuilt from the source whenever asked.
class PairingCodeView final : public QWidget {
 public:
  PairingCodeView(PairingCodeModel& model, std::function<void()> makeNewCode, QWidget* parent = nullptr);
  void show(const PairingCodeContent& content);

 private:
  PairingCodeModel& model_;
  std::function<void()> makeNewCode_;
  QVBoxLayout* layout_;
  SymbolSet symbols_;
};

// The panel's pairing block (BatteryPanelDependencies::makePairingCode): the
// code of the given pairing with its own copy state, redrawn when that state
// changes; "Copy Code" fills the clipboard. `isSaved` false adds the warning.
std::function<QWidget*(const Pairing& pairing, bool isSaved)> pairingBlockFactory(MainLoop& loop);

}  // namespace voltaro
