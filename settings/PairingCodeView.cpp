/*
 * Draws the pairing block and ties it to its copy state. The QR code becomes an image once, in
 * QrCodeView's constructor, and painting only scales it. PairingCodeView::show() throws away all
 * it holds and builds it again from the given content. In a block from pairingBlockFactory, a
 * click on the copy button goes to the model, whose onChange calls show() again with the new
 * label.
 */
#include "settings/PairingCodeView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/SettingsControls.h"

namespace voltaro {

using namespace settingscontrols;

QrCodeView::QrCodeView(const QrCode& code, QWidget* parent) : QWidget(parent) {
  // The image's size follows the code, not the view: 25 modules give 200 × 200 pixels, which
  // paintEvent fits into 180 × 180 points.
  const int side = code.size * kModulePixels;
  image_ = QImage(side, side, QImage::Format_RGB32);
  image_.fill(Qt::white);
  QPainter painter(&image_);
  for (int y = 0; y < code.size; ++y) {
    for (int x = 0; x < code.size; ++x) {
      if (code.isDark(x, y)) painter.fillRect(x * kModulePixels, y * kModulePixels, kModulePixels, kModulePixels, Qt::black);
    }
  }
  setFixedSize(sizeHint());
  setAccessibleName(kPairingQrLabel);
}

void QrCodeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath background;
  background.addRoundedRect(QRectF(rect()), kPadding, kPadding);
  painter.fillPath(background, Qt::white);
  // Smoothing would blur the modules' edges when the image is scaled; the antialiasing above is
  // for the rounded corners.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(kPadding, kPadding, kCodeSide, kCodeSide), image_);
}

PairingCodeView::PairingCodeView(PairingCodeModel& model, std::function<void()> makeNewCode, QWidget* parent)
    : QWidget(parent), model_(model), makeNewCode_(std::move(makeNewCode)), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(10);
}

void PairingCodeView::show(const PairingCodeContent& content) {
  while (QLayoutItem* item = layout_->takeAt(0)) {
    // Deleted later, not at once: a click on the copy button can lead here through onChange, while
    // that button is still sending its signal.
    if (item->widget()) item->widget()->deleteLater();
    if (item->layout()) {
      while (QLayoutItem* inner = item->layout()->takeAt(0)) {
        if (inner->widget()) inner->widget()->deleteLater();
        delete inner;
      }
    }
    delete item;
  }
  // controlSignature() reads dynamic properties but not the QR code's image, so without this one a
  // merge would take a block with a new code for the old one and keep it.
  setProperty("link", QString::fromStdString(content.link));  // what the QR code holds
  auto centred = [this](QWidget* widget) { layout_->addWidget(widget, 0, Qt::AlignHCenter); };
  if (content.showsTitle) centred(label(kPairingTitle, kBodyPixels, false, true));
  if (content.qrCode) centred(new QrCodeView(*content.qrCode));
  // Added without an alignment so that it gets the full width to wrap in; only its text is
  // centred.
  QLabel* instructions = label(kPairingInstructions, kCaptionPixels, false, false, true);
  instructions->setAlignment(Qt::AlignHCenter);
  layout_->addWidget(instructions);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch();
  // The click comes after `content` may be gone, so the button keeps its own copy of the link.
  const std::string link = content.link;
  QPushButton* copy = button(text(content.copyLabel), [this, link] { model_.copy(link); }, kCaptionPixels);
  copy->setObjectName("copyCode");
  const int symbolSide = QFontMetrics(copy->font()).height();
  const QImage symbol = symbols_.image(content.copySymbol, QSize(symbolSide, symbolSide),
                                       copy->palette().color(QPalette::ButtonText), devicePixelRatioF());
  copy->setIcon(QIcon(QPixmap::fromImage(symbol)));
  copy->setIconSize(QSize(symbolSide, symbolSide));
  buttons->addWidget(copy);
  buttons->addStretch();
  layout_->addLayout(buttons);

  if (content.showsUnsavedWarning) {
    QLabel* warning = label(kPairingUnsavedText, kCaptionPixels, false, false, true);
    warning->setAlignment(Qt::AlignHCenter);
    QPalette palette = warning->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 149, 0));
    warning->setPalette(palette);
    layout_->addWidget(warning);
  }
  if (content.showsMakeNewCode) {
    QPushButton* renew = button("Make a New Code", [this] { makeNewCode_(); }, kCaptionPixels);
    renew->setToolTip(kMakeNewCodeHelp);
    centred(renew);
  }
}

// `loop` is held by reference and must outlive the returned function and every block it makes.
std::function<QWidget*(const Pairing& pairing, bool isSaved)> pairingBlockFactory(MainLoop& loop) {
  return [&loop](const Pairing& pairing, bool isSaved) -> QWidget* {
    auto* model = new PairingCodeModel(loop, [](const std::string& link) {
      if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(link));
    });
    // Shown only while no phone is paired, so never with "Make a New Code".
    auto* view = new PairingCodeView(*model, [] {});
    // The view only refers to the model, so the model goes when the view does; its destructor
    // cancels the pending resets, which would otherwise redraw a deleted view.
    QObject::connect(view, &QObject::destroyed, [model] { delete model; });
    // The pairing and `isSaved` are copies from the time of the call: a changed pairing needs a
    // new block.
    model->onChange = [view, model, pairing, isSaved] { view->show(model->content(pairing, false, isSaved)); };
    view->show(model->content(pairing, false, isSaved));
    return view;
  };
}

}  // namespace voltaro
