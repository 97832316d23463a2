#include "thumbnail_strip.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <exception>

#include "editor/document_commands.h"
#include "editor/thumbnail_layout.h"
#include "gif_animator.h"
#include "model/gif_frame.h"
#include "platform/bitmap.h"

namespace lorvane {
namespace {

// Window positions of each box's panel and of its two labels.
struct BoxPlace {
  int panelTop;
  int labelTop;
};
constexpr BoxPlace kPlaces[kThumbnailBoxes] = {{48, 119}, {135, 206}, {222, 292}, {309, 379}};
constexpr int kPanelLeft = 12;
constexpr int kPanelWidth = 121;
constexpr int kPanelHeight = 69;
constexpr int kFrameLabelLeft = 12;
// The caption's label sizes itself to its text; it may grow up to the
// number beside it, since fonts differ from desktop to desktop.
constexpr int kFrameLabelWidth = 50;
constexpr int kNumberLeft = 62;
constexpr int kNumberWidth = 24;
constexpr int kLabelHeight = 13;
constexpr int kScrollLeft = 147;
constexpr int kScrollTop = 46;
constexpr int kScrollWidth = 16;
constexpr int kScrollHeight = 345;
// The outline of the current frame: a 3-pixel pen centred on the box's
// edge, so two pixels of it show inside the box.
constexpr int kOutlineWidth = 3;
// The angle of one notch of a mouse wheel, in Qt's eighths of a degree.
constexpr int kWheelNotch = 120;

}  // namespace

ThumbnailBox::ThumbnailBox(ThumbnailStrip& strip, int box, QWidget* parent)
    : QWidget(parent), strip_(strip), box_(box) {
  setObjectName(QStringLiteral("PaintBox%1").arg(box + 1));
  setGeometry(1, 1, kThumbnailBoxWidth, kThumbnailBoxHeight);
}

void ThumbnailBox::paintEvent(QPaintEvent*) {
  DocumentCommands* commands = strip_.Commands();
  if (!commands) return;
  try {
    // The picture (which may decode the frame) before the painter.
    const ThumbnailPicture picture = commands->Thumbnail(box_);
    if (!picture.frame) return;
    QPainter painter(this);
    if (picture.outlined) {
      QPen pen(palette().color(QPalette::Active, QPalette::Highlight), kOutlineWidth);
      pen.setJoinStyle(Qt::MiterJoin);
      painter.setPen(pen);
      painter.setBrush(palette().color(backgroundRole()));
      painter.drawRect(QRect(0, 0, kThumbnailBoxWidth - 1, kThumbnailBoxHeight - 1));
    }
    Bitmap* bitmap = picture.frame->DecodedBitmap();
    const Rect& t = picture.target;
    if (bitmap && !bitmap->Empty() && !t.IsEmpty())
      painter.drawImage(QRect(t.Left, t.Top, t.Width(), t.Height()), BitmapToQImage(*bitmap, clNone));
  } catch (const std::exception& e) {
    strip_.PaintFailed(box_, e.what());
    return;
  }
  strip_.PaintSucceeded(box_);
}

void ThumbnailBox::mousePressEvent(QMouseEvent* event) {
  event->accept();
  emit strip_.Clicked(box_);
}

ThumbnailStrip::ThumbnailStrip(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Bevel"));
  setFrameStyle(QFrame::Box | QFrame::Sunken);
  setGeometry(kLeft, kTop, kWidth, kHeight);

  for (int box = 0; box < kThumbnailBoxes; ++box) {
    const BoxPlace& place = kPlaces[box];
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Frame%1").arg(box + 1));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setGeometry(kPanelLeft - kLeft, place.panelTop - kTop, kPanelWidth, kPanelHeight);
    boxes_[box] = new ThumbnailBox(*this, box, panel);

    auto* frameLabel = new QLabel(QStringLiteral("Слой #"), this);
    frameLabel->setObjectName(QStringLiteral("Frame%1Lbl").arg(box + 1));
    frameLabel->setGeometry(kFrameLabelLeft - kLeft, place.labelTop - kTop, kFrameLabelWidth, kLabelHeight);
    frameLabel->hide();
    frameLabels_[box] = frameLabel;

    auto* number = new QLabel(this);
    number->setObjectName(QStringLiteral("No%1").arg(box + 1));
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    number->setGeometry(kNumberLeft - kLeft, place.labelTop - kTop, kNumberWidth, kLabelHeight);
    number->hide();
    numberLabels_[box] = number;
  }

  scrollBar_ = new QScrollBar(Qt::Vertical, this);
  scrollBar_->setObjectName(QStringLiteral("ImageScroll"));
  scrollBar_->setGeometry(kScrollLeft - kLeft, kScrollTop - kTop, kScrollWidth, kScrollHeight);
  scrollBar_->setRange(0, 0);
  scrollBar_->setSingleStep(1);
  scrollBar_->setPageStep(4);
  scrollBar_->setFocusPolicy(Qt::StrongFocus);
  scrollBar_->setEnabled(false);
  // The wheel over any part of the strip is the strip's; the scroll bar's
  // own would move three frames a notch.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void ThumbnailStrip::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (!scrollBar_->isEnabled()) return;
  // A notch is 120; a smooth wheel sends parts of one.
  const QPoint angle = event->angleDelta();
  wheelRest_ += angle.y() != 0 ? angle.y() : angle.x();
  const int notches = wheelRest_ / kWheelNotch;
  wheelRest_ -= notches * kWheelNotch;
  // Turned away from the user: back towards the first frame.
  if (notches != 0) scrollBar_->setValue(scrollBar_->value() - notches);
}

bool ThumbnailStrip::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void ThumbnailStrip::SetLabels(int box, bool visible, int number) {
  if (box < 0 || box >= kThumbnailBoxes) return;
  numberLabels_[box]->setText(QString::number(number));
  frameLabels_[box]->setVisible(visible);
  numberLabels_[box]->setVisible(visible);
}

void ThumbnailStrip::RepaintBoxes() {
  for (ThumbnailBox* box : boxes_) box->update();
}

std::string ThumbnailStrip::ErrorSource(int box) { return "thumbnail " + std::to_string(box + 1); }

void ThumbnailStrip::PaintFailed(int box, const std::string& message) {
  QTimer::singleShot(0, this, [this, box, message] {
    if (commands_) commands_->ReportError(ErrorSource(box), message);
  });
}

void ThumbnailStrip::PaintSucceeded(int box) {
  if (commands_) commands_->ClearError(ErrorSource(box));
}

}  // namespace lorvane
