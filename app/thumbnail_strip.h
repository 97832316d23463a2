// ThumbnailStrip: the left side of the main window. A bevelled frame holding
// four sunken boxes that each paint one frame of the animation, a "Слой #"
// label and a frame number under each, and a vertical scroll bar whose
// position is the current frame; the mouse wheel anywhere over the strip
// moves it. What a box shows, and what a click or a
// scroll does, is the command layer's: the strip only paints and forwards.
#pragma once

#include <QFrame>
#include <QString>
#include <array>
#include <string>

class QLabel;
class QScrollBar;

namespace lorvane {

class DocumentCommands;
class ThumbnailStrip;

// One box's paint area (119 x 67 inside its sunken panel).
class ThumbnailBox : public QWidget {
  Q_OBJECT

 public:
  ThumbnailBox(ThumbnailStrip& strip, int box, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  ThumbnailStrip& strip_;
  int box_;
};

class ThumbnailStrip : public QFrame {
  Q_OBJECT

 public:
  // Where the strip sits in the main window's client area; its controls
  // are placed at window positions less this origin.
  static constexpr int kLeft = 4;
  static constexpr int kTop = 40;
  static constexpr int kWidth = 173;
  static constexpr int kHeight = 357;

  explicit ThumbnailStrip(QWidget* parent = nullptr);

  // Until the layer exists (and after it is gone) boxes paint nothing and
  // ignore clicks.
  void SetCommands(DocumentCommands* commands) { commands_ = commands; }
  DocumentCommands* Commands() const { return commands_; }

  QScrollBar* ScrollBar() const { return scrollBar_; }
  ThumbnailBox* Box(int box) const { return boxes_[box]; }
  void SetLabels(int box, bool visible, int number);
  void RepaintBoxes();

  // A box failed to paint, or painted again without failing. The report
  // waits for the event loop: a message box cannot open inside a paint.
  void PaintFailed(int box, const std::string& message);
  void PaintSucceeded(int box);

 protected:
  // The wheel over the boxes, the labels or the scroll bar moves the scroll
  // bar one frame a notch.
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // Any mouse button went down on box 0..3.
  void Clicked(int box);

 private:
  static std::string ErrorSource(int box);

  DocumentCommands* commands_ = nullptr;
  std::array<ThumbnailBox*, 4> boxes_{};
  std::array<QLabel*, 4> frameLabels_{};
  std::array<QLabel*, 4> numberLabels_{};
  QScrollBar* scrollBar_ = nullptr;
  // What a smooth wheel turned short of a whole notch.
  int wheelRest_ = 0;
};

}  // namespace lorvane
