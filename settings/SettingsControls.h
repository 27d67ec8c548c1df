#pragma once

#include <QFont>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Stock controls as the settings pane and the pairing block use them.
namespace voltaro::settingscontrols {

inline constexpr int kBodyPixels = 13;
inline constexpr int kCaptionPixels = 10;
// Pickers at the small control size, so a label and its picker share a row.
inline constexpr int kPickerPixels = 11;

QFont fontOf(int pixels, bool bold = false);
inline QString text(const std::string& value) { return QString::fromStdString(value); }
// Captions and sentences wrap; titles and row labels keep to one line.
QLabel* label(const QString& value, int pixels, bool secondary = false, bool bold = false, bool wraps = false);
// A titled group of rows added to `parent`; no title when null.
QVBoxLayout* section(QVBoxLayout* parent, const char* title);
void divider(QVBoxLayout* layout);
// A check box that reports only the user's clicks.
QCheckBox* checkBox(const QString& title, bool on, bool enabled, std::function<void(bool)> changed);
// The same for a device's name: shown as written ("&" too), one line cut at
// the end to the width it gets, the whole name in its tooltip.
QCheckBox* nameCheckBox(const QString& name, bool on, bool enabled, std::function<void(bool)> changed);
// A combo box sized to its content; `activated` fires for the user's choices
// only, so filling it never counts as a change. Entries are (title, value).
QComboBox* picker(const std::vector<std::pair<QString, QString>>& entries, const QString& current,
                  std::function<void(const QString&)> chosen);
QHBoxLayout* row(QVBoxLayout* parent);
QPushButton* button(const QString& title, std::function<void()> action, int pixels = kBodyPixels);
QPushButton* linkButton(const QString& title, std::function<void()> action);

}  // namespace voltaro::settingscontrols
