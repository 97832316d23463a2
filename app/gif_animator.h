// GIFAnimator: the player control. Shows one frame of its own copy of an
// animation as a viewer sees it at that moment, and plays the animation on a
// timer whose ticks are handed to the user-interface thread. The playing
// logic is GIFPlayer's; this widget paints and sizes.
//
// Transparent parts of the picture (and the whole control while the
// document is empty) show the parent widget through.
#pragma once

#include <QSize>
#include <QWidget>
#include <atomic>
#include <memory>

#include "player/gif_player.h"

class QImage;

namespace lorvane {

class Bitmap;
class GIFImage;

class GIFAnimator : public QWidget {
  Q_OBJECT

 public:
  explicit GIFAnimator(QWidget* parent = nullptr);
  // Stops playing without emitting Stopped.
  ~GIFAnimator() override;

  GIFPlayer& Player() { return *player_; }

  // Copies the document (nullptr empties the control's copy).
  void SetImage(GIFImage* image) { player_->SetImage(image); }
  GIFImage& Image() { return player_->Image(); }

  bool Animate() const { return player_->Animate(); }
  void SetAnimate(bool value) { player_->SetAnimate(value); }
  int FrameIndex() const { return player_->FrameIndex(); }
  void SetFrameIndex(int value) { player_->SetFrameIndex(value); }
  bool Loop() const { return player_->Loop(); }
  void SetLoop(bool value) { player_->SetLoop(value); }
  bool AutoSize() const { return player_->AutoSize(); }
  void SetAutoSize(bool value) { player_->SetAutoSize(value); }
  bool Center() const { return player_->Center(); }
  void SetCenter(bool value) { player_->SetCenter(value); }
  bool Stretch() const { return player_->Stretch(); }
  void SetStretch(bool value) { player_->SetStretch(value); }
  // A picture larger than the control is drawn whole, scaled down keeping
  // its proportions and centred (unless Stretch fills the control anyway);
  // one that fits is drawn as Center and Stretch say. Off by default.
  bool ShrinkToFit() const { return shrinkToFit_; }
  void SetShrinkToFit(bool value) {
    shrinkToFit_ = value;
    update();
  }
  bool Transparent() const { return player_->Transparent(); }
  void SetTransparent(bool value) { player_->SetTransparent(value); }
  // The tick runs on the timer's thread; painting still happens on the
  // user-interface thread, which the tick asks for a repaint.
  bool AsyncDrawing() const { return player_->AsyncDrawing(); }
  void SetAsyncDrawing(bool value) { player_->SetAsyncDrawing(value); }
  bool Threaded() const { return player_->Threaded(); }
  void SetThreaded(bool value) { player_->SetThreaded(value); }

  // The logical screen size while AutoSize is on and there is a picture.
  QSize sizeHint() const override;

 signals:
  void Changed();       // the control's document changed
  void FrameChanged();  // FrameIndex changed
  void Started();       // playback started
  void Stopped();       // playback stopped
  // A frame could not be painted, or a playback step failed. Emitted on the
  // widget's thread, possibly from inside a paint: a receiver that opens a
  // modal box connects with Qt::QueuedConnection. Without a receiver the
  // message goes to the log.
  void Failed(const QString& message);
  // A frame was painted without error (a receiver may forget a failure).
  void Painted();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void AdjustSize();
  void Invalidate();
  void PaintNow();
  bool OnUiThread() const;
  void ReportFailure(const QString& message);

  std::unique_ptr<GIFPlayer> player_;
  // Visible with a parent, for a tick on the timer's thread, which must not
  // ask the widget itself.
  std::atomic<bool> showing_{false};
  bool shrinkToFit_ = false;
};

// The bitmap's pixels as a QImage; with a transparent colour (not clNone),
// pixels of that colour become fully transparent.
QImage BitmapToQImage(Bitmap& bitmap, Color transparentColor);

}  // namespace lorvane
