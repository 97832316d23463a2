// The modal preview: plays its own copy of the document until it is closed
// (Esc or the Close button).
#pragma once

#include <QDialog>

namespace lorvane {

class GIFAnimator;
class GIFImage;

class PreviewDialog : public QDialog {
  Q_OBJECT

 public:
  PreviewDialog(GIFImage& document, QWidget* parent = nullptr);

  GIFAnimator* Animator() const { return animator_; }

 private:
  GIFAnimator* animator_;
};

}  // namespace lorvane
