// The layer's file dialog settings applied to Qt's file dialog.
#pragma once

#include <QStringList>
#include <string>

class QFileDialog;

namespace lorvane {

struct FileDialogState;

// The picture registry's filter, "Desc (*.a;*.b)|*.a;*.b|Desc2 (*.c)|*.c",
// as Qt's name filters: "Desc (*.a *.b)", "Desc2 (*.c)".
QStringList QtNameFilters(const std::string& filter);

// Filter, default extension, starting folder and file name. The dialog's
// mode (open or save) is the caller's.
void ApplyDialogState(QFileDialog& dialog, const FileDialogState& state);

}  // namespace lorvane
