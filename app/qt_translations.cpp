/*
 * Loads Qt's Russian qtbase catalogue into the running application once, naming the translator so
 * that later calls find it and stop; false without an application or the catalogue.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lorvane {

bool InstallQtTranslations() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  const QString name = QStringLiteral("QtTranslations");
  // A translator of this name among the application's direct children means an earlier call
  // already installed it.
  if (app->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) return true;
  // Russian whatever the desktop's language: the editor's own texts are.
  auto* translator = new QTranslator(app);
  translator->setObjectName(name);
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // The failed translator is deleted so that findChild does not report it as installed, and a
    // later call loads again.
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace lorvane
