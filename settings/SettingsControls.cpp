/*
 * Builds the settings pane's labels, sections, rows and controls in one common style. Widgets are
 * made without a parent and get one when their layout belongs to a widget; until then, whoever
 * called must see that they are placed or deleted. Callbacks are connected to signals that only
 * the user's actions send, so setting a control's first value reports nothing.
 */
#include "settings/SettingsControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "settings/NameCheckBox.h"

namespace voltaro::settingscontrols {

QFont fontOf(int pixels, bool bold) {
  QFont font;
  font.setPixelSize(pixels);
  if (bold) font.setWeight(QFont::DemiBold);
  return font;
}

// Captions and sentences wrap; titles and row labels keep to one line.
QLabel* label(const QString& value, int pixels, bool secondary, bool bold, bool wraps) {
  auto* result = new QLabel(value);
  result->setFont(fontOf(pixels, bold));
  result->setWordWrap(wraps);
  if (secondary) {
    QPalette palette = result->palette();
    QColor colour = palette.color(QPalette::WindowText);
    // Starts from the palette's own text colour and changes only its opacity, so the text suits
    // light and dark schemes alike.
    colour.setAlphaF(0.55f);
    palette.setColor(QPalette::WindowText, colour);
    result->setPalette(palette);
  }
  return result;
}

QVBoxLayout* section(QVBoxLayout* parent, const char* title) {
  auto* box = new QVBoxLayout;
  box->setSpacing(6);
  box->setContentsMargins(0, 0, 0, 0);
  // A null title leaves the caption out; the section then groups its items by spacing alone.
  if (title) box->addWidget(label(title, kCaptionPixels, true));
  parent->addLayout(box);
  return box;
}

void divider(QVBoxLayout* layout) {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  QPalette palette = line->palette();
  QColor colour = palette.color(QPalette::WindowText);
  colour.setAlphaF(0.15f);
  palette.setColor(QPalette::WindowText, colour);
  line->setPalette(palette);
  layout->addWidget(line);
}

namespace {

// Reports only the user's clicks.
QCheckBox* setUp(QCheckBox* box, bool on, bool enabled, std::function<void(bool)> changed) {
  box->setFont(fontOf(kBodyPixels));
  box->setChecked(on);
  box->setEnabled(enabled);
  // `clicked` rather than `toggled`, which setChecked() would also send. The callback is stored in
  // the connection and goes with the box.
  QObject::connect(box, &QCheckBox::clicked, box, [changed = std::move(changed)](bool value) { changed(value); });
  return box;
}

}  // namespace

QCheckBox* checkBox(const QString& title, bool on, bool enabled, std::function<void(bool)> changed) {
  return setUp(new QCheckBox(title), on, enabled, std::move(changed));
}

QCheckBox* nameCheckBox(const QString& name, bool on, bool enabled, std::function<void(bool)> changed) {
  return setUp(new NameCheckBox(name), on, enabled, std::move(changed));
}

// A combo box sized to its content; `activated` fires for the user's choices
// only, so filling it never counts as a change.
QComboBox* picker(const std::vector<std::pair<QString, QString>>& entries, const QString& current,
                  std::function<void(const QString&)> chosen) {
  auto* combo = new QComboBox;
  combo->setFont(fontOf(kPickerPixels));
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const auto& [title, value] : entries) combo->addItem(title, value);
  // findData() gives -1 for a value that is not among the entries, and max(0, -1) then selects the
  // first one. The picker shows that entry, but `chosen` is not called, so the stored value stays
  // as it was.
  combo->setCurrentIndex(std::max(0, combo->findData(current)));
  QObject::connect(combo, &QComboBox::activated, combo,
                   [combo, chosen = std::move(chosen)](int index) { chosen(combo->itemData(index).toString()); });
  return combo;
}

QHBoxLayout* row(QVBoxLayout* parent) {
  auto* layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  parent->addLayout(layout);
  return layout;
}

QPushButton* button(const QString& title, std::function<void()> action, int pixels) {
  auto* result = new QPushButton(title);
  result->setFont(fontOf(pixels));
  // In a dialog, an auto-default button can be pressed by the Return key; these act only when used
  // themselves.
  result->setAutoDefault(false);
  QObject::connect(result, &QPushButton::clicked, result, [action = std::move(action)] { action(); });
  return result;
}

QPushButton* linkButton(const QString& title, std::function<void()> action) {
  QPushButton* result = button(title, std::move(action), kCaptionPixels);
  result->setFlat(true);
  result->setCursor(Qt::PointingHandCursor);
  QPalette palette = result->palette();
  // A button draws its title in the ButtonText colour, so the link colour has to go there to be
  // seen.
  palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
  result->setPalette(palette);
  return result;
}
}  // namespace voltaro::settingscontrols
