#pragma once

#include "glyphs/ReduceMotion.h"
#include "panel/GlyphSlot.h"
#include "panel/LevelRoll.h"
#include "panel/PanelContentModel.h"
#include "panel/RevealView.h"

namespace voltaro {

// An accessory's row: its symbol, name and detail, and its level with a
// glyph when the level is known.
class AccessoryRowView final : public RevealView {
 public:
  AccessoryRowView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols,
                   const ReduceMotionSetting& reduceMotion);

  void setContent(const AccessoryRowContent& row);
  bool isMoving() const override;
  QSize sizeHint() const override;

 protected:
  void paintContent(QPainter& painter) override;

 private:
  AccessoryRowContent row_;
  bool hasContent_ = false;
  LevelRoll level_;
  GlyphSlot glyph_;
};

}  // namespace voltaro
