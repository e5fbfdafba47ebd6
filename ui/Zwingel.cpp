// Program start: the application, its one window, and the event loop until that window closes.
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include "ui/MainForm.hpp"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zwingel/zwingel.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("zwingel"));

    // The window speaks German whatever the desktop's language, so Qt's own texts in the file
    // dialog do too, where the German translation is installed.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_de"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }

    TGZIPForm GZIPForm;
    GZIPForm.show();
    return QApplication::exec();
}
