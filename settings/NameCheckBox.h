#pragma once

#include <QCheckBox>
#include <QString>

namespace voltaro {

// A name as a label text: Qt reads "&" as a mnemonic marker in buttons and
// buddied labels, so each is doubled to show as itself.
QString withoutMnemonics(const QString& name);

// A check box titled with a device's name: one line, cut at the end with "…"
// to the width it is given, the full name in its tooltip. It asks for the
// whole name's width but takes less, so a long name never widens the pane.
class NameCheckBox final : public QCheckBox {
 public:
  explicit NameCheckBox(const QString& name, QWidget* parent = nullptr);

  const QString& name() const { return name_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();
  // The width the box takes beside its text: indicator and spacing.
  int chromeWidth() const;

  QString name_;
};

}  // namespace voltaro
