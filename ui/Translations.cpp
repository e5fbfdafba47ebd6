#include "ui/Translations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QTranslator>

#include "commands/outcome.hpp"

namespace {

// The program's English texts, built from translations/zwingel_en.ts into the program.
const QString kEnglish = QStringLiteral(":/i18n/zwingel_en.qm");

QList<QTranslator*>& Installed() {
    static QList<QTranslator*> installed;
    return installed;
}

bool Install(const QString& file, const QString& folder = QString()) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(file, folder) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    Installed().append(translator);
    return true;
}

}  // namespace

bool InstallTranslations(const QLocale& locale) {
    // The names the commands give files (the damaged mark) follow the same translation, looked
    // up when a name is made.
    commands::SetNameLanguage([](const char* context, const char* text) {
        return QCoreApplication::translate(context, text).toStdString();
    });
    for (QTranslator* translator : Installed()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    Installed().clear();

    if (locale.language() == QLocale::German) {
        // Qt's German texts are a package of their own; without them its dialogs stay English.
        Install(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        return true;
    }
    return Install(kEnglish);
}
