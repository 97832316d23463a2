// The Animation and Image pages of the main window: the widgets over
// PropertyPages. Fill shows the model's values; every edit goes straight to
// the model, which writes the document, and the document's notification
// fills the pages again.
#pragma once

#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>
#include <functional>
#include <optional>

#include "editor/property_pages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace lorvane {

// A spin box that says so on every keystroke, also when its text is no
// number (empty while retyping), and on every step of its arrows.
class NumberBox : public QSpinBox {
  Q_OBJECT

 public:
  NumberBox(int maximum, QWidget* parent = nullptr);

  // What the text says: its decimal number, or nothing.
  std::optional<long long> Number() const;
  QLineEdit* Editor() const { return lineEdit(); }

 signals:
  void Edited();
};

// A colour shown as the background of a field that cannot be typed into,
// with a "..." button beside it. No colour shows "нет" on the face colour.
class ColorBox : public QWidget {
  Q_OBJECT

 public:
  explicit ColorBox(QWidget* parent = nullptr);

  void SetColor(Color color);
  Color ShownColor() const { return color_; }
  QLineEdit* Field() const { return field_; }
  QToolButton* Button() const { return button_; }

 signals:
  void ButtonClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* field_;
  QToolButton* button_;
  Color color_ = clNone;
};

// Runs an edit, reporting its error as a command's would be.
using EditRunner = std::function<void(const std::function<void()>&)>;

// What the two pages share: the model their edits go to.
class PropertyPage : public QWidget {
 public:
  explicit PropertyPage(QWidget* parent) : QWidget(parent) {}

  // Edits go nowhere until the model is known.
  void Connect(PropertyPages* pages, EditRunner run);

 protected:
  void Edit(const std::function<void(PropertyPages&)>& edit);
  // What is typed into control is one step until the focus leaves it.
  void StepPerFocus(QWidget* control);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PropertyPages* pages_ = nullptr;
  EditRunner run_;
};

class AnimationPage : public PropertyPage {
  Q_OBJECT

 public:
  explicit AnimationPage(QWidget* parent = nullptr);

  void Fill(const AnimationPageValues& values);

 private:
  void UpdateRepeatStates();
  // countTyped: from the count's box rather than a check box.
  void RepeatsEdited(bool countTyped);

  QLabel* screenW_;
  QLabel* screenH_;
  QLabel* imageCount_;
  QLabel* version_;
  ColorBox* background_;
  QCheckBox* loop_;
  QLabel* loopLabel_;
  NumberBox* repeats_;
  QCheckBox* forever_;
  QPlainTextEdit* comment_;
};

class ImagePage : public PropertyPage {
  Q_OBJECT

 public:
  explicit ImagePage(QWidget* parent = nullptr);

  // Without a current frame only the comment and the sizes are emptied.
  void Fill(const ImagePageValues& values);

 private:
  void UpdateTransparencyStates();

  QLabel* frameW_;
  QLabel* frameH_;
  NumberBox* left_;
  NumberBox* top_;
  NumberBox* delay_;
  QComboBox* disposal_;
  QCheckBox* transparent_;
  QLabel* transLabel_;
  ColorBox* transColor_;
  QPlainTextEdit* comment_;
};

}  // namespace lorvane
