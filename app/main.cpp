// lorvane: the editor. `lorvane FILE` opens the file as Open would.
#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "main_window.h"
#include "picture_formats.h"
#include "qt_translations.h"

namespace {

// Where the window first appears, when the screen has room for it there.
constexpr QPoint kFirstPlace(366, 519);
constexpr QSize kWindowSizeWithFrame(408, 457);

void PlaceWindow(QWidget& window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen && screen->availableGeometry().contains(QRect(kFirstPlace, kWindowSizeWithFrame))) window.move(kFirstPlace);
}

}  // namespace

int main(int argc, char** argv) {
  // Help needs no display, so it is answered before Qt looks for one.
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::puts("usage: lorvane [FILE]\n\nStarts the GIF animation editor, opening FILE when one is given.");
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lorvane"));
  QGuiApplication::setDesktopFileName(QStringLiteral("lorvane"));

  // Qt has taken its own options out by now.
  const QStringList args = QApplication::arguments().mid(1);
  if (args.size() > 1) {
    std::fputs("usage: lorvane [FILE]\n", stderr);
    return 2;
  }

  // Before any window: Qt's dialogs and buttons then speak the editor's
  // language. Without the catalogue they stay English.
  if (!lorvane::InstallQtTranslations())
    std::fputs("lorvane: Qt's Russian translations are not installed (qt6-translations-l10n)\n", stderr);
  lorvane::RegisterEditorPictureFormats();
  // The Options page's choices, kept between runs (~/.config/Lorvane/lorvane.conf).
  QSettings settings(QStringLiteral("Lorvane"), QStringLiteral("lorvane"));
  lorvane::MainWindow window(nullptr, nullptr, nullptr, &settings);
  PlaceWindow(window);
  window.show();
  // Opened from the event loop, so the window is on the screen while the
  // file loads and its errors are reported like any command's.
  if (args.size() == 1) {
    const QString path = args[0];
    QTimer::singleShot(0, &window, [&window, path] { window.OpenFile(path); });
  }
  return app.exec();
}
