#include "file_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "editor/editor_view.h"

namespace lorvane {

QStringList QtNameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (patterns.isEmpty()) continue;
    // Qt reads the patterns from the description's parentheses, separated
    // by spaces: the registry's own list, separated by semicolons, goes.
    if (description.endsWith(QLatin1Char(')'))) {
      const qsizetype open = description.lastIndexOf(QLatin1Char('('));
      if (open >= 0) description = description.left(open).trimmed();
    }
    filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
  }
  return filters;
}

void ApplyDialogState(QFileDialog& dialog, const FileDialogState& state) {
  const QStringList filters = QtNameFilters(state.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QString::fromStdString(state.defaultExtension));
  if (!state.initialFolder.empty()) dialog.setDirectory(QFile::decodeName(state.initialFolder.c_str()));
  if (!state.fileName.empty()) {
    const QString name = QFile::decodeName(state.fileName.c_str());
    // A bare name stays in the starting folder; a path names its own.
    dialog.selectFile(QFileInfo(name).isAbsolute() ? name : QFileInfo(name).fileName());
  }
}

}  // namespace lorvane
