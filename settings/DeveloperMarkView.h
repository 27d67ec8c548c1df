#pragma once

#include <QString>
#include <QSvgRenderer>
#include <QWidget>

#include "updates/DeveloperCredit.h"

namespace voltaro {

// Our mark, 32 × 23 points, linking to the developer's site when there is one.
class DeveloperMarkView final : public QWidget {
 public:
  explicit DeveloperMarkView(const DeveloperCredit& credit, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString site_;
  QSvgRenderer renderer_{QStringLiteral(":/voltaro/credit/DeveloperMark.svg")};
};

}  // namespace voltaro
