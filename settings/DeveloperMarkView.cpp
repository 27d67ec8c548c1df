/*
 * Paints a small developer mark and opens the credit's site when clicked. With an empty site it is
 * only a picture, without link cursor, tooltip or click action.
 */
#include "settings/DeveloperMarkView.h"

#include <QDesktopServices>
#include <QPainter>
#include <QUrl>

namespace voltaro {

DeveloperMarkView::DeveloperMarkView(const DeveloperCredit& credit, QWidget* parent)
    : QWidget(parent), site_(QString::fromStdString(credit.site)) {
  setFixedSize(32, 23);
  if (!site_.isEmpty()) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromStdString(credit.domain));
    setAccessibleName(QString::fromStdString(credit.domain));
  }
}

void DeveloperMarkView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Scales the drawing to the whole widget, so the fixed size sets its proportions.
  renderer_.render(&painter, QRectF(rect()));
}

// Doesn't look at which button was released.
void DeveloperMarkView::mouseReleaseEvent(QMouseEvent*) {
  if (!site_.isEmpty()) QDesktopServices::openUrl(QUrl(site_));
}

}  // namespace voltaro
