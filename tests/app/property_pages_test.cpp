// The Animation and Image pages over a real document: what they show after
// a file is opened, and what typing, clicking and picking write back. Files
// are opened and saved through the command layer; the palette window is
// answered by a recording picker.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <fstream>

#include "main_window.h"
#include "model/gif_frame.h"
#include "model/gif_image.h"
#include "picture_formats.h"
#include "property_pages_widget.h"
#include "support/gif_builder.h"
#include "support/gif_fixtures.h"

namespace lorvane {
namespace {

using test::Rgb;

struct FakeDialogs : EditorDialogs {
  std::optional<std::string> savePath;
  std::vector<std::string> errors;
  std::optional<std::string> RunOpenDialog(const FileDialogState&) override { return std::nullopt; }
  std::optional<std::string> RunSaveDialog(const FileDialogState&) override { return savePath; }
  Answer AskYesNoCancel(const std::string&) override { return Answer::No; }
  void ShowInformation(const std::string&) override {}
  void ShowError(const std::string& message) override { errors.push_back(message); }
};

// Records what the pages ask for and answers with a set colour.
struct FakePicker : ColorPicker {
  std::vector<Palette> palettes;
  std::vector<Color> opened;
  Color answer = clNone;
  int beeps = 0;
  PaletteChoice Pick(const Palette& palette, Color current) override {
    palettes.push_back(palette);
    opened.push_back(current);
    return PaletteChoice{answer, -1};
  }
  void Beep() override { ++beeps; }
};

// One 2 x 2 frame, with the given graphic control extension fields and
// position, after an optional looping block.
test::Bytes OneFrame(int left, int top, int delay, int disposal, std::optional<int> repeats = std::nullopt) {
  test::GifBuilder gif;
  gif.Header("89a").Screen(left + 2, top + 2, {{0, 0, 0}, {255, 255, 255}});
  if (repeats) gif.Looping(*repeats);
  gif.GraphicControl(delay, disposal).SimpleImage(left, top, 2, 2, {0, 1, 1, 0});
  return gif.Trailer().bytes();
}

std::vector<Color> Colours(const Palette& palette) {
  std::vector<Color> colours;
  for (const RGBQuad& q : palette) colours.push_back(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
  return colours;
}

}  // namespace

class PropertyPagesTest : public QObject {
  Q_OBJECT

  FakeDialogs dialogs_;
  FakePicker picker_;
  std::unique_ptr<MainWindow> window_;
  QTemporaryDir dir_;

  template <class T>
  T* Find(const char* name) {
    T* found = window_->findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no %s", name);
    return found;
  }
  NumberBox* Number(const char* name) { return Find<NumberBox>(name); }
  QString Text(const char* name) { return Find<QLabel>(name)->text(); }
  GIFImage& Document() { return window_->Commands().Document(); }
  GIFFrame& Frame(int index) { return *Document().Frames(index); }

  void Open(const char* name, const test::Bytes& bytes) {
    const QString path = dir_.filePath(QString::fromLatin1(name));
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    window_->OpenFile(path);
    QVERIFY(!window_->Commands().DocumentModified());
  }
  // Empties the box as a user would (select all, Backspace), then types.
  static void Retype(NumberBox* box, const QString& digits) {
    box->Editor()->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, digits);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    RegisterEditorPictureFormats();
    // The users' own locale, which groups digits ("30 000"): the numbers
    // the boxes show must have none.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  }

  void init() {
    dialogs_ = FakeDialogs();
    picker_ = FakePicker();
    window_ = std::make_unique<MainWindow>(&dialogs_, nullptr, &picker_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() {
    QVERIFY2(dialogs_.errors.empty(), dialogs_.errors.empty() ? "" : dialogs_.errors.front().c_str());
    window_.reset();
  }

  void LoopingForeverThenLoopOff() {
    Open("three.gif", test::ThreeFrameGif());  // loops forever
    QCOMPARE(Text("ScreenW"), QStringLiteral("4"));
    QCOMPARE(Text("ScreenH"), QStringLiteral("2"));
    QCOMPARE(Text("ImageCount"), QStringLiteral("3"));
    QCOMPARE(Text("GIFVersion"), QStringLiteral("89a"));
    QCOMPARE(Text("FrameW"), QStringLiteral("4"));

    auto* loop = Find<QCheckBox>("LoopBox");
    auto* repeatForever = Find<QCheckBox>("RepeatForever");
    QVERIFY(loop->isChecked());
    QVERIFY(repeatForever->isChecked() && repeatForever->isEnabled());
    QVERIFY(!Number("RepeatCnt")->isEnabled());
    QVERIFY(!Find<QLabel>("LoopLbl")->isEnabled());
    QCOMPARE(Number("RepeatCnt")->text(), QStringLiteral("0"));

    QTest::mouseClick(loop, Qt::LeftButton);
    QVERIFY(!loop->isChecked());
    QVERIFY(!repeatForever->isEnabled());
    QVERIFY(repeatForever->isChecked());  // as it was: the count stays "forever"
    QVERIFY(!Number("RepeatCnt")->isEnabled());
    QVERIFY(!Document().LoopEnabled());
    QCOMPARE(int(Document().Repeats()), 0);
    QVERIFY(window_->Commands().DocumentModified());
  }

  void RepeatCountTypedKeyByKey() {
    Open("five.gif", OneFrame(0, 0, 0, 0, 5));
    NumberBox* count = Number("RepeatCnt");
    QVERIFY(Find<QCheckBox>("LoopBox")->isChecked());
    QVERIFY(!Find<QCheckBox>("RepeatForever")->isChecked());
    QVERIFY(count->isEnabled());
    QCOMPARE(count->text(), QStringLiteral("5"));

    // The empty text between keys leaves the count alone.
    count->Editor()->selectAll();
    QTest::keyClick(count, Qt::Key_Backspace);
    QCOMPARE(count->text(), QString());
    QCOMPARE(int(Document().Repeats()), 5);
    QTest::keyClick(count, Qt::Key_1);
    QCOMPARE(int(Document().Repeats()), 1);
    QTest::keyClick(count, Qt::Key_2);
    QCOMPARE(int(Document().Repeats()), 12);
    QVERIFY(window_->Commands().DocumentModified());

    // More than the document holds: the most it holds, shown as such.
    Retype(count, QStringLiteral("40000"));
    QCOMPARE(int(Document().Repeats()), 30000);
    QCOMPARE(count->text(), QStringLiteral("30000"));

    // Beyond 16 bits the last digit is refused; nothing wraps to 0, which
    // would mean "repeatForever".
    Retype(count, QStringLiteral("65536"));
    QCOMPARE(int(Document().Repeats()), 6553);
    QCOMPARE(count->text(), QStringLiteral("6553"));
    QVERIFY(!Find<QCheckBox>("RepeatForever")->isChecked());

    // The arrows step from the value shown.
    QTest::keyClick(count, Qt::Key_Up);
    QCOMPARE(int(Document().Repeats()), 6554);
  }

  void DelayInHundredthsKeptThroughSave() {
    Open("delay.gif", OneFrame(0, 0, 7, 1));
    NumberBox* delay = Number("DelayTime");
    QCOMPARE(delay->text(), QStringLiteral("7"));
    Frame(0).SetDelay(105);  // milliseconds: shown truncated to hundredths
    QCOMPARE(delay->text(), QStringLiteral("10"));

    Retype(delay, QStringLiteral("25"));
    QCOMPARE(Frame(0).Delay(), 250u);

    Retype(delay, QStringLiteral("65535"));
    QCOMPARE(Frame(0).Delay(), 655350u);
    QCOMPARE(delay->text(), QStringLiteral("65535"));

    const QString saved = dir_.filePath(QStringLiteral("saved.gif"));
    dialogs_.savePath = saved.toStdString();
    window_->Commands().Execute(Command::SaveAs);
    QVERIFY(!window_->Commands().DocumentModified());
    window_->OpenFile(saved);
    QCOMPARE(Frame(0).Delay(), 655350u);
    QCOMPARE(delay->text(), QStringLiteral("65535"));
  }

  // Del and Ctrl+X are also the toolbar's Delete and Cut: in a page's edit
  // they edit the text and leave the frames alone.
  void EditingKeysStayInTheEdits() {
    Open("three.gif", test::ThreeFrameGif());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    Find<QTabWidget>("Pages")->setCurrentIndex(2);
    NumberBox* delay = Number("DelayTime");
    delay->setFocus();
    delay->Editor()->setCursorPosition(0);
    QTest::keyClick(delay, Qt::Key_Delete);
    QCOMPARE(Document().Count(), 3);
    QCOMPARE(delay->text(), QStringLiteral("0"));  // "10" lost its "1"
    auto* comment = Find<QPlainTextEdit>("FrameComment");
    comment->setFocus();
    QTest::keyClicks(comment, QStringLiteral("ab"));
    comment->selectAll();
    QTest::keyClick(comment, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(Document().Count(), 3);
    QCOMPARE(comment->toPlainText(), QString());
  }

  void DisposalWithoutAnItemShowsUndefinedAndStays() {
    Open("disposal.gif", OneFrame(0, 0, 10, 5));
    auto* combo = Find<QComboBox>("DisposalCombo");
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->itemText(2), QStringLiteral("Restore Background"));
    QCOMPARE(combo->currentText(), QStringLiteral("Undefined"));
    QCOMPARE(int(Frame(0).Disposal()), 5);

    // A refill from another edit keeps it.
    Retype(Number("DelayTime"), QStringLiteral("3"));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(int(Frame(0).Disposal()), 5);

    // Picking an item writes it.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), QStringLiteral("Leave"));
    QCOMPARE(int(Frame(0).Disposal()), 1);
  }

  void TransparencyOffAndOnAgain() {
    Open("three.gif", test::ThreeFrameGif());
    window_->Commands().SelectFrame(2, true);  // transparent on black
    auto* box = Find<QCheckBox>("TransBox");
    auto* colour = Find<ColorBox>("TransColor");
    QVERIFY(box->isChecked());
    QVERIFY(colour->isEnabled() && Find<QLabel>("TransColorLabel")->isEnabled());
    QCOMPARE(colour->ShownColor(), RGB(0, 0, 0));
    QCOMPARE(colour->Field()->palette().color(QPalette::Base), QColor(0, 0, 0));

    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(Frame(2).TransparentColor(), clNone);
    QVERIFY(!colour->isEnabled() && !Find<QLabel>("TransColorLabel")->isEnabled());
    QCOMPARE(colour->Field()->text(), QStringLiteral("нет"));
    QVERIFY(window_->Commands().DocumentModified());

    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QVERIFY(colour->isEnabled() && Find<QLabel>("TransColorLabel")->isEnabled());
    QCOMPARE(Frame(2).TransparentColor(), clNone);

    // Its "..." picks from the frame's palette.
    picker_.answer = RGB(255, 0, 0);
    QTest::mouseClick(colour->Button(), Qt::LeftButton);
    QCOMPARE(Frame(2).TransparentColor(), RGB(255, 0, 0));
    QCOMPARE(colour->ShownColor(), RGB(255, 0, 0));
  }

  void OriginsAboveTheSignedRange() {
    Open("far.gif", OneFrame(40000, 40001, 0, 0));
    NumberBox* left = Number("ImageLeft");
    NumberBox* top = Number("ImageTop");
    QCOMPARE(left->text(), QStringLiteral("40000"));
    QCOMPARE(top->text(), QStringLiteral("40001"));

    Retype(top, QStringLiteral("7"));
    QCOMPARE(Frame(0).Origin().x, 40000);
    QCOMPARE(Frame(0).Origin().y, 7);
    QCOMPARE(left->text(), QStringLiteral("40000"));

    // The frame (2 wide) stays within the 16-bit screen, and the box says
    // where it went.
    Retype(left, QStringLiteral("65535"));
    QCOMPARE(Frame(0).Origin().x, 65533);
    QCOMPARE(Frame(0).Origin().y, 7);
    QCOMPARE(left->text(), QStringLiteral("65533"));
    QCOMPARE(Text("ScreenW"), QStringLiteral("65535"));
  }

  void CommentsWithAndWithoutACurrentFrame() {
    test::GifBuilder gif;
    gif.Header("89a").Screen(2, 2, {{0, 0, 0}, {255, 255, 255}});
    gif.Comment({"frame note"}).Image(1, 1, 1, 1, test::SimpleRaster({1}, 2)).Comment({"trailing", "lines"});
    Open("notes.gif", gif.Trailer().bytes());
    auto* trailing = Find<QPlainTextEdit>("TrailingComment");
    auto* frameComment = Find<QPlainTextEdit>("FrameComment");
    QCOMPARE(trailing->toPlainText(), QStringLiteral("trailing\nlines"));
    QCOMPARE(frameComment->toPlainText(), QStringLiteral("frame note"));

    trailing->moveCursor(QTextCursor::End);
    QTest::keyClicks(trailing, QStringLiteral("!"));
    QCOMPARE(Document().Comment(), (StringList{"trailing", "lines!"}));
    QVERIFY(window_->Commands().DocumentModified());
    frameComment->moveCursor(QTextCursor::End);
    QTest::keyClick(frameComment, Qt::Key_Return);
    QTest::keyClicks(frameComment, QStringLiteral("x"));
    QCOMPARE(Frame(0).Comment(), (StringList{"frame note", "x"}));

    // No frame: the comment and the sizes empty, the rest as it was.
    window_->Commands().SetDocumentModified(false);
    window_->Commands().Execute(Command::New);
    QCOMPARE(Document().FrameIndex(), -1);
    QCOMPARE(frameComment->toPlainText(), QString());
    QCOMPARE(Text("FrameW"), QString());
    QCOMPARE(Text("FrameH"), QString());
    QCOMPARE(Number("ImageLeft")->text(), QStringLiteral("1"));
    QVERIFY(!window_->Commands().DocumentModified());
    frameComment->insertPlainText(QStringLiteral("y"));  // the page is disabled now
    QVERIFY(window_->Commands().DocumentModified());
    QCOMPARE(Document().Count(), 0);
  }

  // The boxes read their numbers back from their text: whatever the
  // locale, it is ASCII digits without separators.
  void NumbersShowWithoutSeparators_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("ru") << QLocale(QLocale::Russian, QLocale::Russia);
    QTest::newRow("ar") << QLocale(QLocale::Arabic, QLocale::Egypt);
  }

  void NumbersShowWithoutSeparators() {
    QFETCH(QLocale, locale);
    const QLocale before;
    QLocale::setDefault(locale);
    NumberBox box(65535);
    QLocale::setDefault(before);
    box.setValue(30000);
    QCOMPARE(box.text(), QStringLiteral("30000"));
    QCOMPARE(box.Number(), std::optional<long long>(30000));
  }

  // A comment line that is no UTF-8 text (a Latin-1 "©") keeps its bytes
  // when another line is typed.
  void CommentBytesSurviveTyping() {
    test::GifBuilder gif;
    gif.Header("89a").Screen(2, 2, {{0, 0, 0}, {255, 255, 255}});
    gif.Image(0, 0, 1, 1, test::SimpleRaster({1}, 2)).Comment({"\xA9 1997", "x"});
    Open("latin1.gif", gif.Trailer().bytes());
    auto* trailing = Find<QPlainTextEdit>("TrailingComment");
    QCOMPARE(trailing->toPlainText(), QString::fromUtf8("\xEF\xBF\xBD 1997\nx"));
    trailing->moveCursor(QTextCursor::End);
    QTest::keyClicks(trailing, QStringLiteral("y"));
    QCOMPARE(Document().Comment(), (StringList{"\xA9 1997", "xy"}));
  }

  void BackgroundIsPickedFromTheGlobalTable() {
    Open("three.gif", test::ThreeFrameGif());
    window_->Commands().SelectFrame(1, true);  // the frame with a local table
    const std::vector<Color> global = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    const std::vector<Color> local = {RGB(10, 10, 10), RGB(20, 20, 20), RGB(30, 30, 30), RGB(40, 40, 40)};
    auto* background = Find<ColorBox>("BackColor");
    QCOMPARE(background->ShownColor(), RGB(0, 0, 0));

    picker_.answer = RGB(0, 255, 0);
    QTest::mouseClick(background->Button(), Qt::LeftButton);
    QCOMPARE(picker_.palettes.size(), size_t(1));
    QCOMPARE(Colours(picker_.palettes[0]), global);
    QCOMPARE(picker_.opened[0], RGB(0, 0, 0));
    QCOMPARE(Document().Background(), RGB(0, 255, 0));
    QCOMPARE(background->ShownColor(), RGB(0, 255, 0));
    QCOMPARE(background->Field()->palette().color(QPalette::Base), QColor(0, 255, 0));

    // The transparent colour comes from the frame's own table.
    Find<QCheckBox>("TransBox")->setChecked(true);
    picker_.answer = RGB(20, 20, 20);
    QTest::mouseClick(Find<ColorBox>("TransColor")->Button(), Qt::LeftButton);
    // (its own 4 entries, not its picture's palette, which pads them to 16)
    QCOMPARE(Colours(picker_.palettes[1]), local);
    QCOMPARE(Frame(1).TransparentColor(), RGB(20, 20, 20));
  }
};

}  // namespace lorvane

QTEST_MAIN(lorvane::PropertyPagesTest)
#include "property_pages_test.moc"
