/*
 * Builds a modal dialog that plays the given document in a GIFAnimator inside a scroll area, above
 * a Close button. The window is sized to the picture but kept within most of the screen.
 */
#include "preview_dialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "gif_animator.h"
#include "model/gif_image.h"

namespace lorvane {

PreviewDialog::PreviewDialog(GIFImage& document, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(QStringLiteral("Предпросмотр"));

  // The animator has no parent until setWidget hands it to the scroll area.
  animator_ = new GIFAnimator;
  animator_->setObjectName(QStringLiteral("Animator"));
  animator_->SetAutoSize(true);
  animator_->SetImage(&document);

  // A large animation scrolls rather than making the window larger than
  // the screen.
  auto* area = new QScrollArea;
  area->setAlignment(Qt::AlignCenter);
  area->setWidget(animator_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(area);
  layout->addWidget(buttons);

  // The wanted size is the picture, plus the area's frame, plus 40 by 80 for margins and the
  // button row, at most 80% of the screen and at least 240 by 160. A 100 by 50 picture with a
  // 1-pixel frame asks for 142 by 132 and is raised to 240 by 160.
  const QSize picture = animator_->sizeHint();
  QSize wanted(picture.width() + 2 * area->frameWidth() + 40, picture.height() + 2 * area->frameWidth() + 80);
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    const QSize room = screen->availableGeometry().size() * 8 / 10;
    wanted = wanted.boundedTo(room);
  }
  resize(wanted.expandedTo(QSize(240, 160)));

  // Playback starts only after the window is sized.
  animator_->SetAnimate(true);
}

}  // namespace lorvane
