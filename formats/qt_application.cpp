#include "formats/qt_application.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "platform/exceptions.h"

namespace lorvane::formats {

void EnsureGuiApplication() {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    if (!qobject_cast<QGuiApplication*>(app))
      throw EInvalidGraphic("Drawing this picture needs a graphical application");
    return;
  }
  // Qt keeps references to argc and argv for the application's lifetime.
  static int argc = 3;
  static char name[] = "lorvane";
  static char option[] = "-platform";
  static char platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  // Never deleted: it lives as long as the process, like an application's own.
  new QGuiApplication(argc, argv);
}

}  // namespace lorvane::formats
