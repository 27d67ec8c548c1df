#include "settings/LayoutMerge.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QLayoutItem>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace voltaro {
namespace {

void destroyItem(QLayoutItem* item) {
  if (QLayout* layout = item->layout()) {
    while (QLayoutItem* inner = layout->takeAt(0)) destroyItem(inner);
    delete layout;  // a layout is its own item
    return;
  }
  delete item->widget();
  delete item;
}

// Moves `item` (taken from another layout) into `current` at `index`.
void insertAt(QBoxLayout& current, int index, QLayoutItem* item) {
  if (QLayout* layout = item->layout()) {
    layout->setParent(nullptr);
    current.insertLayout(index, layout);  // moves its widgets over
  } else if (QWidget* widget = item->widget()) {
    const Qt::Alignment alignment = item->alignment();
    delete item;
    current.insertWidget(index, widget, 0, alignment);
  } else {
    current.insertItem(index, item);
  }
}

}  // namespace

QString controlSignature(QWidget* widget) {
  QString s = QString::fromLatin1(widget->metaObject()->className());
  s += '|' + widget->objectName() + '|' + widget->toolTip();
  // Children of a pane not yet shown count as hidden until it is: only an
  // explicit hide tells.
  s += widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide) ? "|hidden" : "";
  s += widget->isEnabled() ? "" : "|disabled";
  // Captions and dividers take their colours when they are made: a new
  // palette (the desktop's scheme changed) makes them different controls.
  if (widget->testAttribute(Qt::WA_SetPalette)) {
    s += "|" + widget->palette().color(QPalette::WindowText).name(QColor::HexArgb) + "/" +
         widget->palette().color(QPalette::ButtonText).name(QColor::HexArgb);
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) s += "|" + label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    s += "|" + button->text() + (button->isChecked() ? "|on" : "|off");  // its symbol goes with the text
  }
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    for (int i = 0; i < combo->count(); ++i) s += "|" + combo->itemText(i) + "=" + combo->itemData(i).toString();
    s += "|" + QString::number(combo->currentIndex());
  }
  for (const QByteArray& name : widget->dynamicPropertyNames()) {
    s += "|" + QString::fromLatin1(name) + "=" + widget->property(name.constData()).toString();
  }
  if (QLayout* layout = widget->layout()) {
    s += "{" + itemSignature(layout) + "}";
  } else {
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->isWindow()) s += "{" + controlSignature(child) + "}";  // a popup is no part of the look
    }
  }
  return s;
}

QString itemSignature(QLayoutItem* item) {
  if (QWidget* widget = item->widget()) return controlSignature(widget);
  if (QLayout* layout = item->layout()) {
    QString s = QString::fromLatin1(layout->metaObject()->className()) + "[";
    for (int i = 0; i < layout->count(); ++i) s += itemSignature(layout->itemAt(i)) + ";";
    return s + "]";
  }
  return QStringLiteral("space");
}

void mergeLayout(QBoxLayout& current, QBoxLayout& fresh) {
  if (current.count() != fresh.count()) {
    // Something came or went: keep the equal items at both ends, replace
    // those between them.
    const int shorter = std::min(current.count(), fresh.count());
    int head = 0;
    while (head < shorter && itemSignature(current.itemAt(head)) == itemSignature(fresh.itemAt(head))) ++head;
    int tail = 0;
    while (tail < shorter - head && itemSignature(current.itemAt(current.count() - 1 - tail)) ==
                                        itemSignature(fresh.itemAt(fresh.count() - 1 - tail))) {
      ++tail;
    }
    while (current.count() > head + tail) destroyItem(current.takeAt(head));
    for (int i = head; fresh.count() > head + tail; ++i) insertAt(current, i, fresh.takeAt(head));
    return;
  }
  for (int i = 0; i < current.count(); ++i) {
    QLayoutItem* was = current.itemAt(i);
    QLayoutItem* now = fresh.itemAt(i);
    auto* wasBox = qobject_cast<QBoxLayout*>(was->layout());
    auto* nowBox = qobject_cast<QBoxLayout*>(now->layout());
    if (wasBox && nowBox && wasBox->direction() == nowBox->direction()) {
      mergeLayout(*wasBox, *nowBox);
    } else if (itemSignature(was) != itemSignature(now)) {
      destroyItem(current.takeAt(i));
      insertAt(current, i, fresh.takeAt(i));
      fresh.insertSpacing(i, 0);  // keeps the places of the items after it
    }
  }
}

}  // namespace voltaro
