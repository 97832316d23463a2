#include "gif_animator.h"

#include <QImage>
#include <QMetaMethod>
#include <QMetaObject>
#include <QPainter>
#include <QThread>
#include <QtDebug>
#include <exception>
#include <functional>

#include "editor/preview_controls.h"
#include "model/gif_image.h"
#include "platform/bitmap.h"
#include "player/threaded_timer.h"

namespace lorvane {
namespace {

// A colour value (0x00BBGGRR) as a QRgb without alpha (0x00RRGGBB).
uint32_t ColorToRgbWord(Color c) {
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// The size a new control has before it knows its picture.
constexpr int kDefaultSide = 105;

}  // namespace

QImage BitmapToQImage(Bitmap& bitmap, Color transparentColor) {
  const bool keyed = transparentColor != clNone;
  QImage image(bitmap.Width(), bitmap.Height(), keyed ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const uint32_t key = ColorToRgbWord(ColorToRGB(transparentColor));
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    bitmap.ReadRow32(y, row);
    for (int x = 0; x < bitmap.Width(); ++x) row[x] = keyed && row[x] == key ? 0u : row[x] | 0xFF000000u;
  }
  return image;
}

GIFAnimator::GIFAnimator(QWidget* parent) : QWidget(parent) {
  // Every tick goes to this widget's thread through its event queue; queued
  // calls die with the widget.
  Dispatcher toUiThread = [this](std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  };
  auto timer = std::make_unique<ThreadedTimer>(toUiThread);
  // A failed step may be reported on the timer's thread: the report goes
  // through this widget's queue, which dies with the widget.
  timer->SetOnError([this](std::exception_ptr error) {
    QString message;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      message = QString::fromUtf8(e.what());
    } catch (...) {
      message = QStringLiteral("frame step failed");
    }
    QMetaObject::invokeMethod(
        this, [this, message] { ReportFailure(message); }, Qt::QueuedConnection);
  });
  player_ = std::make_unique<GIFPlayer>(std::move(timer));
  player_->OnChange = [this](Object*) { emit Changed(); };
  player_->OnFrameChanged = [this](Object*) { emit FrameChanged(); };
  player_->OnStart = [this](Object*) { emit Started(); };
  player_->OnStop = [this](Object*) { emit Stopped(); };
  player_->Host.AdjustSize = [this] { AdjustSize(); };
  player_->Host.Invalidate = [this] { Invalidate(); };
  player_->Host.PaintNow = [this] { PaintNow(); };
  // Ticks run on this thread, between paints, so a tick never meets a paint
  // into another surface; only visibility matters.
  player_->Host.IsShowing = [this] {
    return OnUiThread() ? isVisible() && parentWidget() != nullptr : showing_.load();
  };
  resize(kDefaultSide, kDefaultSide);
}

GIFAnimator::~GIFAnimator() {
  // The player (and its timer thread) goes while the widget is still whole.
  player_.reset();
}

bool GIFAnimator::OnUiThread() const { return QThread::currentThread() == thread(); }

void GIFAnimator::ReportFailure(const QString& message) {
  if (isSignalConnected(QMetaMethod::fromSignal(&GIFAnimator::Failed)))
    emit Failed(message);
  else
    qWarning("GIFAnimator: %s", qUtf8Printable(message));
}

void GIFAnimator::AdjustSize() {
  if (!OnUiThread()) {
    QMetaObject::invokeMethod(
        this, [this] { AdjustSize(); }, Qt::QueuedConnection);
    return;
  }
  GIFImage& image = player_->Image();
  if (!player_->AutoSize() || image.GetEmpty()) return;
  resize(image.LogicalWidth(), image.LogicalHeight());
  updateGeometry();
}

void GIFAnimator::Invalidate() {
  if (OnUiThread())
    update();
  else
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

void GIFAnimator::PaintNow() {
  // Widgets paint on their own thread only: from elsewhere, ask for it.
  if (OnUiThread())
    repaint();
  else
    QMetaObject::invokeMethod(
        this, [this] { repaint(); }, Qt::QueuedConnection);
}

void GIFAnimator::showEvent(QShowEvent* event) {
  showing_ = parentWidget() != nullptr;
  QWidget::showEvent(event);
}

void GIFAnimator::hideEvent(QHideEvent* event) {
  showing_ = false;
  QWidget::hideEvent(event);
}

QSize GIFAnimator::sizeHint() const {
  GIFImage& image = player_->Image();
  if (player_->AutoSize() && !image.GetEmpty()) return QSize(image.LogicalWidth(), image.LogicalHeight());
  return QSize(kDefaultSide, kDefaultSide);
}

void GIFAnimator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  GIFImage& image = player_->Image();
  const bool empty = image.GetEmpty();
  // A transparent or empty picture lets the parent show through; otherwise
  // the control's own colour lies under the picture.
  if (!empty && !image.GetTransparent()) painter.fillRect(rect(), palette().color(backgroundRole()));
  if (empty || image.LogicalWidth() < 1 || image.LogicalHeight() < 1) return;
  try {
    std::lock_guard<std::recursive_mutex> lock(player_->Lock());
    Color transparent = clNone;
    LockedBitmap* composite = player_->ComposeFrame(player_->FrameIndex(), transparent);
    if (!composite) return;
    std::lock_guard<std::recursive_mutex> canvasLock(composite->CanvasLock());
    const Color leftOut = transparent != clNone && player_->Transparent() ? transparent : clNone;
    const QImage picture = BitmapToQImage(*composite, leftOut);
    const Rect d = player_->DestinationRect(width(), height(), composite->Width(), composite->Height());
    QRect target(d.Left, d.Top, d.Width(), d.Height());
    if (shrinkToFit_ && !player_->Stretch() && (picture.width() > width() || picture.height() > height())) {
      const PictureRect fit = FitPicture(width(), height(), picture.width(), picture.height());
      target = QRect(fit.left, fit.top, fit.width, fit.height);
      // Shrunk as image viewers do: averaged, not every n-th pixel.
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(target, picture);
  } catch (const std::exception& e) {
    // A frame that cannot be decoded leaves the control as it is.
    ReportFailure(QString::fromUtf8(e.what()));
    return;
  }
  emit Painted();
}

}  // namespace lorvane
