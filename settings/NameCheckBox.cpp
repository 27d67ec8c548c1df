#include "settings/NameCheckBox.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace voltaro {

QString withoutMnemonics(const QString& name) {
  QString escaped = name;
  escaped.replace('&', "&&");
  return escaped;
}

NameCheckBox::NameCheckBox(const QString& name, QWidget* parent) : QCheckBox(parent), name_(name) {
  setToolTip(name_);
  setAccessibleName(name_);
  // Layouts may give it less than the whole name (a check box's own policy
  // would not let them).
  QSizePolicy policy = sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Preferred);
  setSizePolicy(policy);
  // The whole name until a layout gives the box its width.
  setText(withoutMnemonics(name_));
}

int NameCheckBox::chromeWidth() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text = "x";
  return style()->sizeFromContents(QStyle::CT_CheckBox, &option, QSize(0, 0), this).width();
}

QSize NameCheckBox::sizeHint() const {
  QSize size = QCheckBox::sizeHint();
  size.setWidth(chromeWidth() + fontMetrics().horizontalAdvance(name_));
  return size;
}

QSize NameCheckBox::minimumSizeHint() const {
  // Room for the indicator and a few letters; the rest elides.
  QSize size = QCheckBox::minimumSizeHint();
  size.setWidth(std::min(sizeHint().width(), chromeWidth() + fontMetrics().horizontalAdvance(QString(6, 'M'))));
  return size;
}

void NameCheckBox::resizeEvent(QResizeEvent* event) {
  elide();
  QCheckBox::resizeEvent(event);
}

void NameCheckBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    elide();
    updateGeometry();
  }
  QCheckBox::changeEvent(event);
}

void NameCheckBox::elide() {
  QStyleOptionButton option;
  initStyleOption(&option);
  const int room = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).width();
  const bool fits = fontMetrics().horizontalAdvance(name_) <= room;
  setText(withoutMnemonics(fits ? name_ : fontMetrics().elidedText(name_, Qt::ElideRight, room)));
}

}  // namespace voltaro
