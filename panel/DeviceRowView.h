#pragma once

#include "glyphs/ReduceMotion.h"
#include "panel/GlyphSlot.h"
#include "panel/LevelRoll.h"
#include "panel/PanelContentModel.h"
#include "panel/RevealView.h"

namespace voltaro {

// A device's row: its symbol, name and status, the level rolling to new
// values and the glyph that pulses when the device goes on power.
class DeviceRowView final : public RevealView {
 public:
  DeviceRowView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, const ReduceMotionSetting& reduceMotion);

  void setContent(const DeviceRowContent& row);
  int pulses() const { return glyph_.pulses(); }
  bool isMoving() const override;
  QSize sizeHint() const override;

 protected:
  void paintContent(QPainter& painter) override;

 private:
  DeviceRowContent row_;
  bool hasContent_ = false;
  LevelRoll level_;
  GlyphSlot glyph_;
};

}  // namespace voltaro
