// The picture registry's filters and the layer's dialog settings as Qt's
// file dialog takes them.
#include "file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

#include "editor/editor_view.h"

namespace lorvane {

// Each row pairs a pipe-separated filter with the Qt name filters that QtNameFilters is expected
// to make from it. Fields alternate between description and pattern list, and ApplyDialogState
// hands the same conversion to a real QFileDialog.
class FileDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void NameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one format") << "CompuServe GIF Image (*.gif)|*.gif" << QStringList{"CompuServe GIF Image (*.gif)"};
    // The first pair's patterns are joined by semicolons, and its description becomes
    // space-separated "(*.gif *.bmp)". All pairs keep their order.
    QTest::newRow("combined entry first")
        << "All (*.gif;*.bmp)|*.gif;*.bmp|CompuServe GIF Image (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp"
        << QStringList{"All (*.gif *.bmp)", "CompuServe GIF Image (*.gif)", "Bitmaps (*.bmp)"};
    // A description without patterns in parentheses gets its pattern field appended, so "ANI
    // Image" becomes "ANI Image (*.ani)".
    QTest::newRow("description without patterns") << "ANI Image|*.ani" << QStringList{"ANI Image (*.ani)"};
    QTest::newRow("empty") << "" << QStringList{};
    // A trailing description with no pattern field after it is dropped.
    QTest::newRow("dangling description") << "Bitmaps (*.bmp)|*.bmp|Odd" << QStringList{"Bitmaps (*.bmp)"};
  }
  void NameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(QtNameFilters(filter.toStdString()), expected);
  }

  void DialogTakesTheLayersSettings() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FileDialogState state;
    state.filter = "All (*.gif;*.bmp)|*.gif;*.bmp|CompuServe GIF Image (*.gif)|*.gif";
    state.defaultExtension = "gif";
    state.initialFolder = dir.path().toStdString() + "/";
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    ApplyDialogState(dialog, state);
    QCOMPARE(dialog.nameFilters(), (QStringList{"All (*.gif *.bmp)", "CompuServe GIF Image (*.gif)"}));
    QCOMPARE(dialog.defaultSuffix(), QStringLiteral("gif"));
    // Canonical paths are compared because initialFolder ends in a slash and the temporary path
    // may reach the folder through a link.
    QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
  }
};

}  // namespace lorvane

QTEST_MAIN(lorvane::FileDialogsTest)
#include "file_dialogs_test.moc"
