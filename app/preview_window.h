// The preview: plays the player's own copy of the document in a modal tool
// window, with a slider over the frames, Play, Stop, Rewind, one frame back
// and forward, and Fast Forward. F9 and Enter play, Esc stops and then
// closes. The window, its frame included, fits the screen; a picture too
// large for it is shown whole, scaled down. Nothing in the editor's
// document changes here.
#pragma once

#include <QDialog>
#include <QMargins>

class QLabel;
class QSlider;
class QToolButton;

namespace lorvane {

class GIFAnimator;
class GIFImage;

class PreviewWindow : public QDialog {
  Q_OBJECT

 public:
  explicit PreviewWindow(QWidget* parent = nullptr);

  // Takes a copy of the document, loops as the document says, shows its
  // first frame, sizes the window for it and centres it, and starts
  // playing when there is more than one frame. Then exec() shows it.
  void Open(GIFImage& document);

  // The client size for the animation on a screen area of the given size,
  // for a desktop whose frame adds frameWidth and frameHeight round it.
  void SizeToAnimation(int screenWidth, int screenHeight, int frameWidth = 0, int frameHeight = 0);

  GIFAnimator* Animator() const { return animator_; }
  QSlider* Slider() const { return slider_; }
  QLabel* FrameNumber() const { return frameNo_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  QToolButton* AddButton(const char* name, const char* caption, const char* hint, const char* icon, int x);
  void ImageChanged();
  void ImageFrameChanged();
  void UpdatePlayButtons();
  void SliderChanged(int value);
  void SizeToAnimation();
  void FitFrameToScreen();
  void LayOut();
  void Play();
  void Stop();
  void StepTo(int index);

  QWidget* imagePanel_ = nullptr;
  QWidget* imageBevel_ = nullptr;
  GIFAnimator* animator_ = nullptr;
  QWidget* sliderPanel_ = nullptr;
  QSlider* slider_ = nullptr;
  QWidget* speedBar_ = nullptr;
  QToolButton* play_ = nullptr;
  QToolButton* stop_ = nullptr;
  QToolButton* rewind_ = nullptr;
  QToolButton* back_ = nullptr;
  QToolButton* next_ = nullptr;
  QToolButton* forward_ = nullptr;
  QLabel* frameNo_ = nullptr;
  // The desktop's frame as it was when the window was last sized.
  QMargins sizedForFrame_;
};

}  // namespace lorvane
