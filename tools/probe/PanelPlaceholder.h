#pragma once

// A stand-in for the panel's content, the size and make-up of a typical
// panel (a heading, a handful of device rows, a footer), for drawing the
// window's chrome and timing its frames. Not the real content.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "panel/PanelContent.h"

namespace voltaro::probe {

class PanelPlaceholder final : public PanelContent {
 public:
  static constexpr int kWidth = 360;

  PanelPlaceholder() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Battery"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    column->addWidget(heading);
    const char* rows[][2] = {{"This computer", "85%"}, {"Phone", "62%"},      {"Watch", "40%"},
                             {"Tablet", "100%"},       {"Headphones", "70%"}, {"Mouse", "15%"}};
    for (const auto& row : rows) {
      auto* line = new QHBoxLayout;
      line->addWidget(new QLabel(QString::fromUtf8(row[0])), 1);
      line->addWidget(new QLabel(QString::fromUtf8(row[1])));
      column->addLayout(line);
    }
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);
    auto* footer = new QLabel(QStringLiteral("3:25 left"));
    footer->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(footer);
    column->addStretch();
  }

  QSize idealSize() const override { return {kWidth, layout()->sizeHint().height()}; }
};

}  // namespace voltaro::probe
