/*
 * Builds the Animation and Image property pages from widgets placed at fixed pixel positions, with
 * two helper controls: NumberBox, a spin box that reports every keystroke, and ColorBox, a
 * read-only colour field with a "..." button. Each page's constructor lays out its captions and
 * controls, then connects each control's signal to Edit. Edit hands a lambda to the PropertyPages
 * model, through the EditRunner when one is given, but only after Connect. Fill goes the other way
 * and writes the model's values into the controls with their signals blocked, so filling is not
 * taken back as an edit. When the focus leaves a control registered with StepPerFocus, the model's
 * current step is closed.
 */
#include "property_pages_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>

namespace lorvane {
namespace {

// Width of the "..." button at a ColorBox's right edge; the colour field takes the rest of the
// width.
constexpr int kEllipsisWidth = 17;
// Room for a caption left of the values: up to the value column, less a gap.
constexpr int kAnimationRoom = 106 - 7 - 3;
// Same rule as kAnimationRoom, which leaves 96 pixels: here captions start at x 6 and values at
// 108, so 108 - 6 - 3 leaves 99 pixels.
constexpr int kImageRoom = 108 - 6 - 3;

// A caption at its place. Desktop fonts run wider than the ones the pages
// were laid out for: a caption that would run under the control beside it
// (room pixels away) is set in a narrower cut of the font.
QLabel* Caption(const char* text, QWidget* page, int x, int y, const char* name, int room = 0) {
  auto* label = new QLabel(QString::fromUtf8(text), page);
  label->setObjectName(QString::fromLatin1(name));
  label->move(x, y);
  // A room of 0, the default, skips the check, so captions placed above a wide control keep the
  // normal font.
  if (room > 0) {
    // Narrows one step at a time and stops at the first cut that fits. A caption still too wide
    // when Condensed stays Condensed. Trailing spaces are trimmed before measuring, so a padded
    // caption such as "Высота:  " is judged by its letters only.
    for (int stretch : {QFont::SemiCondensed, QFont::Condensed}) {
      if (label->fontMetrics().horizontalAdvance(label->text().trimmed()) <= room) break;
      QFont narrow = label->font();
      narrow.setStretch(stretch);
      label->setFont(narrow);
    }
  }
  // Sizes the label to the font it ended with, so a narrowed caption does not keep a box measured
  // for the wider font.
  label->adjustSize();
  return label;
}

// A value label in a sunken frame; the label sits 5 right and 3 down of the
// frame's corner.
QLabel* Value(QWidget* page, const QRect& frameRect, const char* name) {
  // Returns the label, not the frame. The frame belongs to the page and the label to the frame, so
  // the label's position is relative to the frame.
  auto* frame = new QFrame(page);
  frame->setObjectName(QString::fromLatin1(name) + QStringLiteral("Frame"));
  frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  frame->setLineWidth(1);
  frame->setGeometry(frameRect);
  auto* label = new QLabel(QStringLiteral("0"), frame);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(5, 3, 58, 15);
  return label;
}

QPlainTextEdit* Memo(QWidget* page, const QRect& rect, const char* name) {
  auto* memo = new QPlainTextEdit(page);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setGeometry(rect);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return memo;
}

// The memo's lines as UTF-8 text; the pages write them back into the
// comment's bytes.
StringList MemoLines(const QPlainTextEdit& memo) {
  const QString text = memo.toPlainText();
  StringList lines;
  // An empty memo gives no lines rather than one empty line. Any other text gives one entry per
  // newline, so "a\n" gives two lines, "a" and "".
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  return lines;
}

// lines: UTF-8 text, one memo line each (CommentMemoLines). Only a
// different text is written: rewriting the same would move the cursor of a
// memo being typed into.
void SetMemoLines(QPlainTextEdit& memo, const StringList& lines) {
  QStringList parts;
  for (const std::string& line : lines) parts << QString::fromStdString(line);
  const QString text = parts.join(QLatin1Char('\n'));
  if (memo.toPlainText() == text) return;
  // setPlainText would fire textChanged, which the pages send to the model as an edit. Blocking it
  // keeps a fill from writing back.
  const QSignalBlocker blocker(memo);
  memo.setPlainText(text);
}

QColor ToQColor(Color color) {
  const Color rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

}  // namespace

// --- NumberBox --------------------------------------------------------------

NumberBox::NumberBox(int maximum, QWidget* parent) : QSpinBox(parent) {
  // The box takes 0 to maximum.
  setRange(0, maximum);
  // Digits only: no separators in what is shown or typed.
  setLocale(QLocale::c());
  setGroupSeparatorShown(false);
  // With keyboard tracking on, valueChanged fires on each keystroke instead of only on Enter or
  // when the focus leaves.
  setKeyboardTracking(true);
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  connect(this, &QSpinBox::valueChanged, this, [this] { emit Edited(); });
  // A text the box cannot take as a value changes no value: said here.
  connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
    // When the text parses, valueChanged is left to report it, so a typed number is not reported
    // twice.
    if (!Number()) emit Edited();
  });
}

std::optional<long long> NumberBox::Number() const {
  bool ok = false;
  // Reads the line edit's text, not value(), which keeps the last valid number while the text is
  // empty or half typed. For example, " 12 " gives 12, while "" or "1a" gives nothing.
  const long long value = lineEdit()->text().trimmed().toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

// --- ColorBox ---------------------------------------------------------------

ColorBox::ColorBox(QWidget* parent) : QWidget(parent) {
  field_ = new QLineEdit(this);
  field_->setReadOnly(true);
  // Only the button takes the focus, by Tab; the field is display only.
  field_->setFocusPolicy(Qt::NoFocus);
  field_->setAlignment(Qt::AlignCenter);
  button_ = new QToolButton(this);
  button_->setText(QStringLiteral("..."));
  button_->setFocusPolicy(Qt::TabFocus);
  connect(button_, &QToolButton::clicked, this, &ColorBox::ButtonClicked);
  SetColor(clNone);
}

void ColorBox::SetColor(Color color) {
  color_ = color;
  QPalette colours = field_->palette();
  if (color == clNone) {
    // No colour shows "нет" on the box's own window colour, so the field blends with the page.
    colours.setColor(QPalette::Base, palette().color(QPalette::Window));
    field_->setText(QStringLiteral("нет"));
    field_->setToolTip(QString());
  } else {
    // Any other colour fills the field with no text. The tooltip gives the colour as #RRGGBB in
    // capitals.
    const QColor shown = ToQColor(color);
    colours.setColor(QPalette::Base, shown);
    field_->setText(QString());
    field_->setToolTip(shown.name().toUpper());
  }
  field_->setPalette(colours);
}

void ColorBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width();
  const int h = height();
  // std::max keeps both widths non-negative when the box is narrower than the button. At width 10,
  // the field gets width 0 and the button sits at x 0.
  field_->setGeometry(0, 0, std::max(0, w - kEllipsisWidth), h);
  button_->setGeometry(std::max(0, w - kEllipsisWidth), 0, kEllipsisWidth, h);
}

// --- AnimationPage ----------------------------------------------------------

AnimationPage::AnimationPage(QWidget* parent) : PropertyPage(parent) {
  setObjectName(QStringLiteral("AnimationTab"));
  Caption("Ширина:", this, 7, 15, "Label4", kAnimationRoom);
  screenW_ = Value(this, QRect(106, 11, 87, 21), "ScreenW");
  Caption("Высота:  ", this, 7, 40, "Label5", kAnimationRoom);
  screenH_ = Value(this, QRect(106, 35, 87, 21), "ScreenH");
  Caption("Кол-во изображ.:", this, 7, 64, "Label6", kAnimationRoom);
  imageCount_ = Value(this, QRect(106, 60, 87, 21), "ImageCount");
  Caption("Версия GIF:  ", this, 7, 89, "Label14", kAnimationRoom);
  version_ = Value(this, QRect(106, 85, 87, 21), "GIFVersion");
  // Shown until the first Fill writes the document's version.
  version_->setText(QStringLiteral("87a"));
  Caption("Цвет фона:  ", this, 7, 114, "Label7", kAnimationRoom);
  background_ = new ColorBox(this);
  background_->setObjectName(QStringLiteral("BackColor"));
  background_->setGeometry(106, 110, 87, 21);

  loop_ = new QCheckBox(QStringLiteral("&Повтор"), this);
  loop_->setObjectName(QStringLiteral("LoopBox"));
  loop_->setGeometry(4, 140, 97, 17);
  loopLabel_ = new QLabel(QStringLiteral("Кол-во повтора: "), this);
  loopLabel_->setObjectName(QStringLiteral("LoopLbl"));
  loopLabel_->setGeometry(11, 167, 95, 14);
  repeats_ = new NumberBox(65535, this);
  repeats_->setObjectName(QStringLiteral("RepeatCnt"));
  repeats_->setGeometry(106, 163, 86, 21);
  forever_ = new QCheckBox(QStringLiteral("Повторять всегда"), this);
  forever_->setObjectName(QStringLiteral("RepeatForever"));
  forever_->setGeometry(27, 191, 126, 17);
  loopLabel_->setBuddy(repeats_);

  Caption("Комментарий:", this, 7, 213, "Label2");
  comment_ = Memo(this, QRect(4, 229, 189, 96), "TrailingComment");

  // Sets which repeat controls are enabled from the unchecked boxes, before any Fill.
  UpdateRepeatStates();

  connect(loop_, &QCheckBox::toggled, this, [this] { RepeatsEdited(false); });
  connect(forever_, &QCheckBox::toggled, this, [this] { RepeatsEdited(false); });
  // Only the count box reports countTyped as true; the check boxes above report false.
  connect(repeats_, &NumberBox::Edited, this, [this] { RepeatsEdited(true); });
  StepPerFocus(repeats_);
  StepPerFocus(comment_);
  // Every keystroke sends the whole memo's lines. StepPerFocus above gathers them into one step
  // until the focus leaves.
  connect(comment_, &QPlainTextEdit::textChanged, this,
          [this] { Edit([this](PropertyPages& pages) { pages.SetComment(MemoLines(*comment_)); }); });
  connect(background_, &ColorBox::ButtonClicked, this,
          [this] { Edit([](PropertyPages& pages) { pages.ChooseBackground(); }); });
}


void AnimationPage::UpdateRepeatStates() {
  // Which controls are enabled comes from RepeatControlStates; this only applies its answer.
  const RepeatControls states = RepeatControlStates(loop_->isChecked(), forever_->isChecked());
  forever_->setEnabled(states.foreverEnabled);
  loopLabel_->setEnabled(states.countEnabled);
  repeats_->setEnabled(states.countEnabled);
}

void AnimationPage::RepeatsEdited(bool countTyped) {
  // Enablement follows the boxes first, even when Edit then does nothing because no model is
  // connected yet.
  UpdateRepeatStates();
  Edit([this, countTyped](PropertyPages& pages) {
    // The count is the box's text, so an empty box passes std::nullopt instead of the last value.
    pages.SetRepeats(loop_->isChecked(), forever_->isChecked(), repeats_->Number(), countTyped);
  });
}

void AnimationPage::Fill(const AnimationPageValues& values) {
  screenW_->setText(QString::number(values.screenWidth));
  screenH_->setText(QString::number(values.screenHeight));
  imageCount_->setText(QString::number(values.imageCount));
  background_->SetColor(values.background);
  {
    const QSignalBlocker loopBlocker(loop_);
    const QSignalBlocker foreverBlocker(forever_);
    const QSignalBlocker repeatsBlocker(repeats_);
    loop_->setChecked(values.loop);
    forever_->setChecked(values.repeatForever);
    repeats_->setValue(values.repeats);
  }
  // The blocked toggled signals would otherwise have done this, so it is done by hand.
  UpdateRepeatStates();
  SetMemoLines(*comment_, values.comment);
  version_->setText(QString::fromStdString(values.version));
}

// --- ImagePage --------------------------------------------------------------

ImagePage::ImagePage(QWidget* parent) : PropertyPage(parent) {
  setObjectName(QStringLiteral("ImageTab"));
  Caption("Ширина:  ", this, 6, 11, "Label8", kImageRoom);
  frameW_ = Value(this, QRect(108, 7, 85, 21), "FrameW");
  Caption("Высота:  ", this, 6, 37, "Label11", kImageRoom);
  frameH_ = Value(this, QRect(108, 32, 85, 21), "FrameH");

  Caption("Левый край:  ", this, 6, 64, "Label9", kImageRoom);
  left_ = new NumberBox(65535, this);
  left_->setObjectName(QStringLiteral("ImageLeft"));
  left_->setGeometry(108, 60, 86, 21);
  Caption("Верхний край:  ", this, 6, 92, "Label10", kImageRoom);
  top_ = new NumberBox(65535, this);
  top_->setObjectName(QStringLiteral("ImageTop"));
  top_->setGeometry(108, 88, 86, 21);
  Caption("Скорость (1/100 s):  ", this, 6, 120, "Label12", kImageRoom);
  delay_ = new NumberBox(65535, this);
  delay_->setObjectName(QStringLiteral("DelayTime"));
  delay_->setGeometry(108, 116, 86, 21);

  Caption("Undraw Method:  ", this, 6, 144, "Label13");
  // The disposal caption gets no room because the combo box sits below it, not beside it.
  disposal_ = new QComboBox(this);
  disposal_->setObjectName(QStringLiteral("DisposalCombo"));
  disposal_->setGeometry(6, 160, 187, 21);
  // The item's index is the disposal value.
  for (const char* item : {"Undefined", "Leave", "Restore Background", "Restore Previous"})
    disposal_->addItem(QString::fromLatin1(item));

  transparent_ = new QCheckBox(QStringLiteral("Transparency  "), this);
  transparent_->setObjectName(QStringLiteral("TransBox"));
  transparent_->setGeometry(6, 191, 110, 17);
  transLabel_ = new QLabel(QStringLiteral("Transparent Color:  "), this);
  transLabel_->setObjectName(QStringLiteral("TransColorLabel"));
  transLabel_->setGeometry(6, 216, 116, 14);
  transColor_ = new ColorBox(this);
  transColor_->setObjectName(QStringLiteral("TransColor"));
  transColor_->setGeometry(124, 212, 69, 21);

  Caption("Комментарий картинки:  ", this, 6, 238, "Label3");
  comment_ = Memo(this, QRect(1, 254, 192, 71), "FrameComment");

  UpdateTransparencyStates();

  connect(left_, &NumberBox::Edited, this,
          [this] { Edit([this](PropertyPages& pages) { pages.SetOrigin(left_->Number(), std::nullopt); }); });
  connect(top_, &NumberBox::Edited, this,
          [this] { Edit([this](PropertyPages& pages) { pages.SetOrigin(std::nullopt, top_->Number()); }); });
  connect(delay_, &NumberBox::Edited, this,
          [this] { Edit([this](PropertyPages& pages) { pages.SetDelay(delay_->Number()); }); });
  // Picking the item already shown writes it too: a value read from a file
  // that no item stands for is replaced only when the user picks one.
  connect(disposal_, &QComboBox::activated, this,
          [this](int item) { Edit([item](PropertyPages& pages) { pages.SetDisposal(item); }); });
  connect(transparent_, &QCheckBox::toggled, this, [this](bool on) {
    // Enablement is updated before the edit, as in RepeatsEdited.
    UpdateTransparencyStates();
    Edit([on](PropertyPages& pages) { pages.SetTransparency(on); });
  });
  connect(transColor_, &ColorBox::ButtonClicked, this,
          [this] { Edit([](PropertyPages& pages) { pages.ChooseTransparentColor(); }); });
  connect(comment_, &QPlainTextEdit::textChanged, this,
          [this] { Edit([this](PropertyPages& pages) { pages.SetFrameComment(MemoLines(*comment_)); }); });
  // The casts give the initializer list a single element type.
  for (QWidget* control : {static_cast<QWidget*>(left_), static_cast<QWidget*>(top_), static_cast<QWidget*>(delay_),
                           static_cast<QWidget*>(comment_)})
    StepPerFocus(control);
}

void PropertyPage::Connect(PropertyPages* pages, EditRunner run) {
  pages_ = pages;
  // run may be empty; Edit then calls the edit directly.
  run_ = std::move(run);
}

void PropertyPage::StepPerFocus(QWidget* control) {
  control->installEventFilter(this);
  // A spin box types into its own line edit.
  if (auto* box = qobject_cast<NumberBox*>(control)) box->Editor()->installEventFilter(this);
}

bool PropertyPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && pages_) pages_->CloseStep();
  // The event is only observed, never consumed.
  return QWidget::eventFilter(watched, event);
}

void PropertyPage::Edit(const std::function<void(PropertyPages&)>& edit) {
  // Before Connect, every edit is dropped.
  if (!pages_) return;
  PropertyPages& pages = *pages_;
  if (run_)
    run_([&] { edit(pages); });
  else
    edit(pages);
}

void ImagePage::UpdateTransparencyStates() {
  // The label and the colour box are enabled exactly while the box is checked.
  transLabel_->setEnabled(transparent_->isChecked());
  transColor_->setEnabled(transparent_->isChecked());
}

void ImagePage::Fill(const ImagePageValues& values) {
  // With no frame, the position, delay, disposal and transparency controls keep whatever they
  // showed last.
  if (!values.hasFrame) {
    SetMemoLines(*comment_, {});
    frameW_->clear();
    frameH_->clear();
    return;
  }
  SetMemoLines(*comment_, values.comment);
  frameW_->setText(QString::number(values.width));
  frameH_->setText(QString::number(values.height));
  {
    // Every control whose signal leads to Edit is blocked while it is set. The memo is handled by
    // SetMemoLines, and the colour box emits nothing on SetColor.
    const QSignalBlocker leftBlocker(left_);
    const QSignalBlocker topBlocker(top_);
    const QSignalBlocker delayBlocker(delay_);
    const QSignalBlocker disposalBlocker(disposal_);
    const QSignalBlocker transparentBlocker(transparent_);
    left_->setValue(values.left);
    top_->setValue(values.top);
    delay_->setValue(values.delay);
    disposal_->setCurrentIndex(values.disposalItem);
    transparent_->setChecked(values.transparent);
  }
  // Done by hand because the blocked toggled signal would have done it.
  UpdateTransparencyStates();
  transColor_->SetColor(values.transparentColor);
}

}  // namespace lorvane
