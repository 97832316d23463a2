// The palette window: its grid and size for palettes of several lengths,
// the cell it starts on, what its cells look like, and what OK, Закрыть and
// Esc give back, also through the modal picker.
#include "palette_window.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace lorvane {
namespace {

// n distinct colours: entry i is (i, 255 - i, 7).
Palette Ramp(int n) {
  Palette palette;
  for (int i = 0; i < n; ++i) palette.push_back(RGBQuad{7, uint8_t(255 - i), uint8_t(i), 0});
  return palette;
}
Color Entry(int i) { return RGB(uint8_t(i), uint8_t(255 - i), 7); }

const Color kGray = RGB(128, 128, 128);

QColor ToQColor(Color c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

class PaletteWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void LaysOutTheGrid_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("opened");  // the entry whose colour the window opens with
    QTest::addColumn<QPoint>("selected");
    // Client: the cells, the 5-pixel border round them, the 95-wide right
    // panel; never lower than the right panel's two buttons need (70).
    QTest::newRow("256") << 256 << 16 << 16 << 18 << QSize(288 + 10 + 95, 288 + 10) << 37 << QPoint(5, 2);
    QTest::newRow("16") << 16 << 8 << 2 << 31 << QSize(248 + 10 + 95, 62 + 10) << 11 << QPoint(3, 1);
    QTest::newRow("2") << 2 << 8 << 2 << 31 << QSize(248 + 10 + 95, 62 + 10) << 1 << QPoint(1, 0);
    QTest::newRow("20") << 20 << 16 << 2 << 18 << QSize(288 + 10 + 95, 70) << 17 << QPoint(1, 1);
  }

  void LaysOutTheGrid() {
    QFETCH(int, entries);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, cell);
    QFETCH(QSize, client);
    QFETCH(int, opened);
    QFETCH(QPoint, selected);
    PaletteWindow window(Ramp(entries), Entry(opened));
    QCOMPARE(window.windowTitle(), QStringLiteral("Lorvane Palette (Палитра)"));
    QCOMPARE(window.Grid().Columns(), columns);
    QCOMPARE(window.Grid().Rows(), rows);
    QCOMPARE(window.Grid().CellSize(), cell);
    QCOMPARE(window.size(), client);
    QCOMPARE(window.GridView()->geometry(), QRect(5, 5, columns * cell, rows * cell));
    QCOMPARE(QPoint(window.GridView()->Column(), window.GridView()->Row()), selected);
    QCOMPARE(window.OkButton()->geometry().topLeft() + window.OkButton()->parentWidget()->pos(),
             QPoint(client.width() - 95 + 10, 8));
    QVERIFY(window.OkButton()->isDefault());
    QVERIFY(window.CloseButton()->geometry().bottom() + window.CloseButton()->parentWidget()->y() <
            client.height());
  }

  void PaintsOutlineFrameSwatchAndFocus() {
    PaletteWindow window(Ramp(16), Entry(9));  // cell (1, 1) selected
    PaletteGridView* view = window.GridView();
    const QImage shot = view->grab().toImage();
    const QPalette& colours = view->palette();
    const QRect first = view->CellRect(0, 0);
    QCOMPARE(shot.pixel(first.topLeft()), colours.color(QPalette::Button).rgb());
    QCOMPARE(shot.pixel(first.bottomRight()), colours.color(QPalette::Button).rgb());
    QCOMPARE(shot.pixel(first.topLeft() + QPoint(2, 2)), colours.color(QPalette::Dark).rgb());
    QCOMPARE(shot.pixel(first.bottomRight() - QPoint(2, 2)), colours.color(QPalette::Light).rgb());
    QCOMPARE(shot.pixel(first.center()), ToQColor(Entry(0)).rgb());
    QCOMPARE(shot.pixel(first.topLeft() + QPoint(3, 3)), ToQColor(Entry(0)).rgb());  // no focus mark
    // The selected cell carries a focus rectangle inside its swatch.
    const QRect selected = view->CellRect(1, 1);
    QCOMPARE(shot.pixel(selected.center()), ToQColor(Entry(9)).rgb());
    QVERIFY(shot.pixel(selected.topLeft() + QPoint(4, 4)) != ToQColor(Entry(9)).rgb());
    // Filler cells of a short palette are middle gray.
    PaletteWindow two(Ramp(2), Entry(0));
    const QImage twoShot = two.GridView()->grab().toImage();
    QCOMPARE(twoShot.pixel(two.GridView()->CellRect(5, 1).center()), ToQColor(kGray).rgb());
  }

  void OkGivesTheSelectedEntryOrTheOpeningColour() {
    const Color opening = RGB(3, 252, 9);  // nearest to entry 3, not in the palette
    {
      PaletteWindow window(Ramp(2), opening);
      window.show();
      QCOMPARE(window.GridView()->Column(), 1);
      // A gray filler: OK gives back what the window opened with.
      QTest::mouseClick(window.GridView(), Qt::LeftButton, {}, window.GridView()->CellRect(5, 1).center());
      QCOMPARE(QPoint(window.GridView()->Column(), window.GridView()->Row()), QPoint(5, 1));
      QTest::mouseClick(window.OkButton(), Qt::LeftButton);
      QCOMPARE(window.result(), int(QDialog::Accepted));
      QCOMPARE(window.Picked().color, opening);
    }
    {
      // OK without moving: the nearest entry, which is not the opening colour.
      PaletteWindow window(Ramp(16), opening);
      window.show();
      QTest::keyClick(window.GridView(), Qt::Key_Return);
      QCOMPARE(window.result(), int(QDialog::Accepted));
      QCOMPARE(window.Picked().color, Entry(3));
    }
    {
      // Keys move the selection; Esc forgets it.
      PaletteWindow window(Ramp(16), Entry(0));
      window.show();
      QTest::keyClick(window.GridView(), Qt::Key_Right);
      QTest::keyClick(window.GridView(), Qt::Key_Down);
      QTest::keyClick(window.GridView(), Qt::Key_Down);  // stays in the last row
      QCOMPARE(QPoint(window.GridView()->Column(), window.GridView()->Row()), QPoint(1, 1));
      QTest::keyClick(window.GridView(), Qt::Key_Escape);
      QCOMPARE(window.result(), int(QDialog::Rejected));
      QVERIFY(!window.isVisible());
      QCOMPARE(window.Picked().color, Entry(0));
    }
  }

  // Two entries of one colour: OK gives the entry selected, not the first
  // of that colour (a transparent colour is the entry's).
  void OkGivesTheEntrySelected() {
    Palette palette = Ramp(16);
    palette[9] = palette[2];
    PaletteWindow window(palette, Entry(2));
    window.show();
    QCOMPARE(window.GridView()->Column(), 2);
    QTest::mouseClick(window.GridView(), Qt::LeftButton, {}, window.GridView()->CellRect(1, 1).center());
    QTest::keyClick(window.GridView(), Qt::Key_Return);
    QCOMPARE(window.Picked().color, Entry(2));
    QCOMPARE(window.Picked().entry, 9);
    // A filler cell or Esc gives no entry.
    PaletteWindow two(Ramp(2), Entry(0));
    two.show();
    QTest::keyClick(two.GridView(), Qt::Key_Escape);
    QCOMPARE(two.Picked().entry, -1);
  }

  void PickerRunsTheWindowModally() {
    PaletteColorPicker picker;
    auto answer = [](std::function<void(PaletteWindow&)> act) {
      QTimer::singleShot(0, [act] {
        auto* window = qobject_cast<PaletteWindow*>(QApplication::activeModalWidget());
        QVERIFY(window);
        act(*window);
      });
    };
    answer([](PaletteWindow& window) {
      QTest::keyClick(window.GridView(), Qt::Key_Right);
      QTest::keyClick(window.GridView(), Qt::Key_Enter);
    });
    QCOMPARE(picker.Pick(Ramp(16), Entry(4)).color, Entry(5));
    answer([](PaletteWindow& window) {
      QTest::keyClick(window.GridView(), Qt::Key_Right);
      window.CloseButton()->click();
    });
    QCOMPARE(picker.Pick(Ramp(16), Entry(4)).color, Entry(4));
    // No palette: nothing to show, the colour comes back.
    QCOMPARE(picker.Pick(Palette(), Entry(4)).color, Entry(4));
    QVERIFY(!QApplication::activeModalWidget());
  }
};

}  // namespace lorvane

QTEST_MAIN(lorvane::PaletteWindowTest)
#include "palette_window_test.moc"
