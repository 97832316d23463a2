// Qt's own texts (the buttons of message boxes, the file dialogs, the
// context menus of text fields) in the language of the editor's own, which
// is Russian. Qt's catalogues come with the desktop's Qt (Debian's
// qt6-translations-l10n).
#pragma once

namespace lorvane {

// Loads Qt's Russian catalogue into the running application, once; false
// when it is not installed, and Qt's texts stay English.
bool InstallQtTranslations();

}  // namespace lorvane
