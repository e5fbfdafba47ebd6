// Program start: the application, its one window, and the event loop until that window closes.
#include <QApplication>
#include <QIcon>
#include <QLocale>

#include "ui/MainForm.hpp"
#include "ui/Translations.hpp"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zwingel/zwingel.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("zwingel"));

    InstallTranslations(QLocale::system());

    TGZIPForm GZIPForm;
    GZIPForm.show();
    return QApplication::exec();
}
