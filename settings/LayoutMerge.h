#pragma once

class QBoxLayout;
class QLayoutItem;
class QString;
class QWidget;

namespace voltaro {

// What a built control shows, as text: its class, name, texts, check and
// enabled states, entries, tool tip, dynamic properties and those of its
// children. Two controls with the same signature look and act the same.
QString controlSignature(QWidget* widget);
QString itemSignature(QLayoutItem* item);

// Brings `current` to what `fresh` shows by moving over only the items whose
// signature differs; box layouts at the same place are compared item by item,
// anything else (a widget, a grid) as a whole. The items left in `fresh` go
// with it. Unchanged controls stay as they are, so an open popup, the focus
// or a scroll position survive. Never call inside a control's own signal:
// replaced controls are deleted at once.
void mergeLayout(QBoxLayout& current, QBoxLayout& fresh);

}  // namespace voltaro
