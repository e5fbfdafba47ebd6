// The window's language. German is the program's own: its texts are written in German, and Qt's
// German translation serves the file dialog and message-box buttons. Any other desktop language
// gets the English translation of the program's texts, and Qt's own texts, which are English.
#pragma once

#include <QLocale>

// Installs the translations for `locale` into the application, replacing any installed before by
// this function. Windows built afterwards use them, and so do the names the commands give files
// (commands::SetNameLanguage). False when a translation that was wanted could
// not be loaded (then the program's German texts stay).
bool InstallTranslations(const QLocale& locale);
