/*
 * A modal preview player: a bevelled picture panel with a GIFAnimator, a frame slider, and a bar
 * of play and step buttons with the frame number. Open points the animator at a document, rewinds
 * it, sizes the window and starts playback. From then on, the animator's Changed, FrameChanged,
 * Started and Stopped signals drive the slider, the label and the button states through
 * PreviewButtonStates. The window's size comes from PreviewClientSize, using the screen area and
 * the window frame. LayOut places the three panels by hand from fixed heights, and it runs after
 * every size change.
 */
#include "preview_window.h"

#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <algorithm>

#include "editor/preview_controls.h"
#include "gif_animator.h"
#include "model/gif_image.h"
#include "window_helpers.h"

// Outside any namespace, as Q_INIT_RESOURCE requires; the preview may be
// made before the main window has loaded the pictures.
static void InitPreviewIcons() { Q_INIT_RESOURCE(icons); }

namespace lorvane {
namespace {

constexpr int kPanelBorder = 5;
constexpr int kBevel = 1;
constexpr int kSliderPanelHeight = 43;
constexpr int kSpeedBarHeight = 31;
constexpr int kButtonTop = 3;
constexpr QSize kButtonSize(24, 23);
constexpr QSize kButtonImageSize(16, 15);
// Holding Back or Next steps again after this long, then at this interval.
constexpr int kRepeatDelayMs = 500;
constexpr int kRepeatIntervalMs = 100;

}  // namespace

PreviewWindow::PreviewWindow(QWidget* parent) : QDialog(parent) {
  // The icon resource is loaded before AddButton reads its :/icons/ files.
  InitPreviewIcons();
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(QStringLiteral("Lorvane Preview (Предпросмотр)"));
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  UseLayoutFont(*this);

  imagePanel_ = new QWidget(this);
  imagePanel_->setObjectName(QStringLiteral("ImagePanel"));
  auto* bevel = new QFrame(imagePanel_);
  bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  bevel->setLineWidth(kBevel);
  imageBevel_ = bevel;
  animator_ = new GIFAnimator(bevel);
  animator_->setObjectName(QStringLiteral("Image"));
  animator_->SetCenter(true);
  animator_->SetAutoSize(false);
  // A picture larger than the screen is seen whole, as in an image viewer.
  animator_->SetShrinkToFit(true);

  sliderPanel_ = new QWidget(this);
  sliderPanel_->setObjectName(QStringLiteral("SliderPanel"));
  slider_ = new QSlider(Qt::Horizontal, sliderPanel_);
  slider_->setObjectName(QStringLiteral("Slider"));
  slider_->setSingleStep(1);
  // ImageChanged sets the real maximum once an image is set.
  slider_->setRange(0, 10);

  speedBar_ = new QWidget(this);
  speedBar_->setObjectName(QStringLiteral("SpeedBar"));
  auto* line = new QFrame(speedBar_);
  line->setObjectName(QStringLiteral("SpeedBarLine"));
  line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  // The line is made wider than any window, because LayOut never resizes it.
  line->setGeometry(0, 0, 4000, 2);
  // The buttons are 24 wide: Play at 11 and Stop at 35 end at 59, and the stepping group starts at
  // 67, leaving a gap between the two groups.
  play_ = AddButton("PlayBtn", "Play", "Воспроизвести (F9)", "play", 11);
  stop_ = AddButton("StopBtn", "Stop", "Стоп (Esc)", "stop", 35);
  rewind_ = AddButton("RewindBtn", "Rewind", "Назад", "rewind", 67);
  back_ = AddButton("BackBtn", "Back One Frame", "Назад на один слой", "back_one", 91);
  next_ = AddButton("NextBtn", "Forward One Frame", "Вперед на один слой", "forward_one", 115);
  forward_ = AddButton("ForwardBtn", "Fast Forward", "Вперед", "fast_forward", 139);
  // Holding Back or Next emits clicked again and again, so frames keep stepping while the button
  // is pressed.
  for (QToolButton* repeating : {back_, next_}) {
    repeating->setAutoRepeat(true);
    repeating->setAutoRepeatDelay(kRepeatDelayMs);
    repeating->setAutoRepeatInterval(kRepeatIntervalMs);
  }
  // These stay disabled until UpdatePlayButtons sets the states from the animator.
  stop_->setEnabled(false);
  rewind_->setEnabled(false);
  back_->setEnabled(false);
  auto* frameLabel = new QLabel(QStringLiteral("Слой:   "), speedBar_);
  frameLabel->setObjectName(QStringLiteral("Label1"));
  frameLabel->move(180, 9);
  frameLabel->adjustSize();
  frameNo_ = new QLabel(QStringLiteral("1"), speedBar_);
  frameNo_->setObjectName(QStringLiteral("FrameNo"));
  frameNo_->setGeometry(224, 9, 60, frameLabel->height());

  connect(play_, &QToolButton::clicked, this, &PreviewWindow::Play);
  connect(stop_, &QToolButton::clicked, this, &PreviewWindow::Stop);
  connect(rewind_, &QToolButton::clicked, this, [this] { StepTo(0); });
  connect(back_, &QToolButton::clicked, this, [this] {
    StepTo(StepBack(animator_->FrameIndex(), animator_->Image().Count(), animator_->Loop()));
  });
  connect(next_, &QToolButton::clicked, this, [this] {
    StepTo(StepForward(animator_->FrameIndex(), animator_->Image().Count(), animator_->Loop()));
  });
  connect(forward_, &QToolButton::clicked, this, [this] { StepTo(animator_->Image().Count() - 1); });
  // Each frame change sets the slider, which emits valueChanged and calls SliderChanged with the
  // frame already shown. setValue on an equal value emits nothing, so the exchange stops there.
  connect(slider_, &QSlider::valueChanged, this, &PreviewWindow::SliderChanged);
  connect(animator_, &GIFAnimator::Changed, this, &PreviewWindow::ImageChanged);
  connect(animator_, &GIFAnimator::FrameChanged, this, &PreviewWindow::ImageFrameChanged);
  connect(animator_, &GIFAnimator::Started, this, &PreviewWindow::UpdatePlayButtons);
  connect(animator_, &GIFAnimator::Stopped, this, &PreviewWindow::UpdatePlayButtons);

  // The client area it has until it is sized to an animation.
  setFixedSize(282, 183);
  // A hidden window gets no resize event yet, so the panels are placed now.
  LayOut();
}

QToolButton* PreviewWindow::AddButton(const char* name, const char* caption, const char* hint, const char* icon,
                                      int x) {
  auto* button = new QToolButton(speedBar_);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(QString::fromLatin1(caption));
  button->setToolTip(QString::fromUtf8(hint));
  button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
  button->setIconSize(kButtonImageSize);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setGeometry(QRect(QPoint(x, kButtonTop), kButtonSize));
  // Raised buttons that leave the keyboard with the slider.
  button->setAutoRaise(false);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

void PreviewWindow::Open(GIFImage& document) {
  animator_->SetImage(&document);
  animator_->SetLoop(document.LoopEnabled());
  // An empty image is not given a frame index.
  if (!animator_->Image().GetEmpty()) animator_->Image().SetFrameIndex(0);
  ImageChanged();
  CentreOnScreen(*this);
  if (play_->isEnabled()) Play();
}

void PreviewWindow::ImageChanged() {
  const int count = animator_->Image().Count();
  // The maximum is at least 1: five frames give 0 to 4, and a single frame gives 0 to 1 with the
  // slider disabled just below.
  slider_->setMaximum(std::max(1, count - 1));
  frameNo_->setText(QString::number(animator_->FrameIndex() + 1));
  UpdatePlayButtons();
  slider_->setEnabled(count > 1);
  // With one frame or none, the whole bar is disabled, buttons included, so play_->isEnabled() is
  // false and neither Open nor F9 starts playback.
  speedBar_->setEnabled(slider_->isEnabled());
  SizeToAnimation();
}

void PreviewWindow::ImageFrameChanged() {
  slider_->setValue(animator_->FrameIndex());
  frameNo_->setText(QString::number(animator_->FrameIndex() + 1));
  UpdatePlayButtons();
}

void PreviewWindow::UpdatePlayButtons() {
  // The states come only from the frame count, the current frame, whether it plays, and the loop
  // flag.
  const PreviewButtons states = PreviewButtonStates(animator_->Image().Count(), animator_->FrameIndex(),
                                                    animator_->Animate(), animator_->Loop());
  play_->setEnabled(states.play);
  stop_->setEnabled(states.stop);
  rewind_->setEnabled(states.rewind);
  back_->setEnabled(states.back);
  next_->setEnabled(states.next);
  forward_->setEnabled(states.fastForward);
}

void PreviewWindow::SliderChanged(int value) {
  animator_->SetFrameIndex(value);
  // The player ignores a frame it does not have: the slider goes back.
  slider_->setValue(animator_->FrameIndex());
}

void PreviewWindow::Play() {
  animator_->SetAnimate(true);
  UpdatePlayButtons();
}

void PreviewWindow::Stop() {
  animator_->SetAnimate(false);
  UpdatePlayButtons();
}

// Stepping leaves playback running: it goes on from the frame stepped to.
void PreviewWindow::StepTo(int index) { animator_->SetFrameIndex(index); }

void PreviewWindow::SizeToAnimation() {
  const QRect area = AvailableArea(*this);
  // The margins are kept in sizedForFrame_ so that FitFrameToScreen can tell later whether the
  // desktop's frame has changed.
  sizedForFrame_ = FrameMargins(*this);
  SizeToAnimation(area.width(), area.height(), sizedForFrame_.left() + sizedForFrame_.right(),
                  sizedForFrame_.top() + sizedForFrame_.bottom());
}

// This takes the screen and frame measures as plain numbers; the client size follows from the
// image's logical size through PreviewClientSize.
void PreviewWindow::SizeToAnimation(int screenWidth, int screenHeight, int frameWidth, int frameHeight) {
  GIFImage& image = animator_->Image();
  const PreviewSize size = PreviewClientSize(image.LogicalWidth(), image.LogicalHeight(), screenWidth, screenHeight,
                                             frameWidth, frameHeight);
  // The fixed size keeps the user from resizing the window; only a new animation or a new frame
  // changes it.
  setFixedSize(size.width, size.height);
  // LayOut runs here as well, because a hidden window's resize event comes only when it is shown.
  LayOut();
}

// The desktop frames a window after it is shown, and its frame may differ
// from the one the window was sized for: the window is sized and centred
// again, so that it still fits the screen whole.
void PreviewWindow::FitFrameToScreen() {
  // Resizing and centring move the window, which runs moveEvent and comes back here. By then the
  // margins equal sizedForFrame_, so the second call returns at once.
  if (!isVisible() || FrameMargins(*this) == sizedForFrame_) return;
  SizeToAnimation();
  CentreOnScreen(*this);
}

void PreviewWindow::moveEvent(QMoveEvent* event) {
  // Every move rechecks whether the frame still matches the one the window was sized for.
  QDialog::moveEvent(event);
  FitFrameToScreen();
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

// A hidden window gets its resize events only when shown: the panels are
// placed at once, so that the window is whole before it is first shown.
void PreviewWindow::LayOut() {
  // The image panel gets whatever the two fixed bars leave. At 282 by 183 it is 109 high, the
  // bevel is 272 by 99, the animator is 270 by 97, the slider is 272 by 33, and the speed bar sits
  // at y 152.
  const int w = width();
  const int h = height();
  // Clamped at zero, so a window shorter than the two bars gives no negative sizes.
  const int imageHeight = std::max(0, h - kSliderPanelHeight - kSpeedBarHeight);
  imagePanel_->setGeometry(0, 0, w, imageHeight);
  imageBevel_->setGeometry(kPanelBorder, kPanelBorder, std::max(0, w - 2 * kPanelBorder),
                           std::max(0, imageHeight - 2 * kPanelBorder));
  animator_->setGeometry(kBevel, kBevel, std::max(0, imageBevel_->width() - 2 * kBevel),
                         std::max(0, imageBevel_->height() - 2 * kBevel));
  sliderPanel_->setGeometry(0, imageHeight, w, kSliderPanelHeight);
  slider_->setGeometry(kPanelBorder, kPanelBorder, std::max(0, w - 2 * kPanelBorder),
                       kSliderPanelHeight - 2 * kPanelBorder);
  speedBar_->setGeometry(0, h - kSpeedBarHeight, w, kSpeedBarHeight);
}

void PreviewWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The slider, the buttons and the size are refreshed at each show, including a show without
  // Open.
  ImageChanged();
  FitFrameToScreen();
  // The buttons take no focus, so the slider gets the keyboard and the arrow keys step one frame.
  slider_->setFocus(Qt::OtherFocusReason);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_F9:
      // When Play is disabled, F9 falls through to the dialog's own handling.
      if (!play_->isEnabled()) break;
      Play();
      return;
    case Qt::Key_Escape:
      // The first Esc stops playback, and a second one closes the window.
      if (animator_->Animate())
        Stop();
      else
        reject();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Also with a single frame: there is nothing to step, but it plays.
      if (!animator_->Animate()) Play();
      return;
    default: break;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace lorvane
