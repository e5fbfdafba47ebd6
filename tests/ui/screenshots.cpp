// Not a test: takes pictures of the window as a person sees it, for a look by eye and for the
// README, in German and in English: the window idle, the settings dialog, the window while a
// command runs, the message after a cancel, the question about an existing file, a failure
// message, a queue of files running, the question before quitting during work, the summary that
// ends a queue, a long summary in its own box, the window's finished line after it, the question
// with its tick box and the summary for names with hyphens and spaces, and the messages of a
// check, of bytes after the gzip data and of a gzip file that gives no name, a folder being
// packed and its cancel, and a tarball with skipped entries. Run it in a real
// display or a virtual one:
//
//   xvfb-run -a -s "-screen 0 1024x768x24" build/tests/ui/zwingel_screenshots docs/
//
// Every picture is the real window or box, driven through its real buttons and dialogs.
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "command_fixture.hpp"
#include "commands/outcome.hpp"
#include "ui/Translations.hpp"

using namespace ui_test;

namespace {

void Save(QWidget* widget, const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!widget->grab().save(path)) qFatal("cannot write %s", qPrintable(path));
    qInfo("%s", qPrintable(path));
}

// The step that pictures a modal window, then answers it with the button of that object name
// (or OK).
ModalDriver::Step Picture(const QString& folder, const QString& name, const QString& button) {
    return [folder, name, button](QWidget* modal) {
        Save(modal, folder, name);
        auto* chosen = modal->findChild<QPushButton*>(button);
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (chosen == nullptr && box != nullptr)
            chosen = qobject_cast<QPushButton*>(box->button(QMessageBox::Ok));
        if (chosen != nullptr) {
            chosen->click();
        } else {
            modal->close();
        }
    };
}

ModalDriver::Step ChooseFile(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
            ->button(QDialogButtonBox::Open)
            ->click();
    };
}

void TakePictures(const QString& folder, const QString& language) {
    QTemporaryDir scratch;
    TGZIPForm form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) qFatal("the window did not appear");
    QTest::qWait(200);
    Save(&form, folder, QStringLiteral("window-") + language);

    // The settings dialog, as the panel's small button opens it.
    {
        ModalDriver settings;
        settings.Expect(
            Picture(folder, QStringLiteral("settings-") + language, QStringLiteral("Cancel")));
        form.findChild<QToolButton*>(QStringLiteral("SettingsButton"))->click();
        if (!QTest::qWaitFor(
                [&] {
                    return settings.unused() == 0 && QApplication::activeModalWidget() == nullptr;
                },
                10000))
            qFatal("the settings dialog did not come");
    }

    // A running command: a file large enough to be caught half-way, once the speed and time left
    // show (after the first second). Compressed with Kleiner, so that it takes that second also
    // on a machine with many cores.
    form.SetRunOptions({QStringLiteral("--best")});
    const QString big = scratch.filePath(QStringLiteral("Urlaubsfotos-2026.tar"));
    WriteFile(big, MakeData(256 * 1024 * 1024, 1));
    ModalDriver driver;
    bool pictured = false;
    auto* bar = form.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    auto* speed = form.findChild<QLabel*>(QStringLiteral("SpeedLabel"));
    QObject::connect(bar, &QProgressBar::valueChanged, &form, [&](int value) {
        if (pictured || speed->text().isEmpty() || value < bar->maximum() / 10) return;
        pictured = true;
        Save(&form, folder, QStringLiteral("running-") + language);
        form.findChild<QPushButton*>(QStringLiteral("BitBtnCancel"))->click();
    });
    driver.Expect(ChooseFile(big));
    driver.Expect(Picture(folder, QStringLiteral("cancelled-") + language, QString()));
    form.findChild<QPushButton*>(QStringLiteral("BitBtnNew"))->click();

    // The question about an existing file, then a failure message with its reason.
    const QString gz = scratch.filePath(QStringLiteral("bericht.txt.gz"));
    Gzip(gz, MakeData(200 * 1024, 2));
    QByteArray damaged = ReadFile(gz);
    damaged[damaged.size() - 8] = char(damaged[damaged.size() - 8] ^ 1);
    WriteFile(gz, damaged);
    WriteFile(scratch.filePath(QStringLiteral("bericht.txt")), "alt");
    driver.Expect(ChooseFile(gz));
    driver.Expect(
        Picture(folder, QStringLiteral("question-") + language, QStringLiteral("KeepBoth")));
    driver.Expect(Picture(folder, QStringLiteral("failure-") + language, QString()));
    form.findChild<QPushButton*>(QStringLiteral("BitBtnOpen"))->click();

    // A queue of three: the first is kept beside an older gzip file, the second is pictured
    // running (and the quit question over it, answered with "keep working"), the third is
    // damaged; the summary ends it.
    QFile::remove(scratch.filePath(QStringLiteral("bericht.txt")));
    // The damaged part's name is in the language of the pictures.
    QFile::remove(QString::fromStdString(
        commands::DamagedName(scratch.filePath(QStringLiteral("bericht.txt")).toStdString())));
    const QString notes = scratch.filePath(QStringLiteral("notizen.txt"));
    WriteFile(notes, MakeData(100 * 1024, 3));
    WriteFile(notes + QStringLiteral(".gz"), "alt");
    bool queuePictured = false;
    QObject::connect(bar, &QProgressBar::valueChanged, &form, [&](int value) {
        auto* status = form.findChild<QLabel*>(QStringLiteral("StatusLabel"));
        if (queuePictured || !status->text().contains(QLatin1String("2")) ||
            value < bar->maximum() / 2)
            return;
        queuePictured = true;
        Save(&form, folder, QStringLiteral("queue-") + language);
        QTimer::singleShot(0, &form, &QWidget::close);
    });
    driver.Expect([](QWidget* modal) {
        if (auto* keepBoth = modal->findChild<QPushButton*>(QStringLiteral("KeepBoth"))) {
            keepBoth->click();
        } else {
            modal->close();
        }
    });
    driver.Expect(Picture(folder, QStringLiteral("quit-") + language, QStringLiteral("GoOn")));
    driver.Expect(Picture(folder, QStringLiteral("summary-") + language, QString()));
    form.OpenFiles({notes, big, gz});
    if (!QTest::qWaitFor([&] { return driver.unused() == 0; }, 120000))
        qFatal("the queue did not end");
    QTest::qWait(100);

    // A long summary: twelve scans of which three were compressed and nine are no longer there
    // (their folder was emptied meanwhile), in its own resizable box.
    QStringList scans;
    const QString scanFolder = scratch.filePath(QStringLiteral("Scans/2026/Januar"));
    QDir().mkpath(scanFolder);
    for (int day = 1; day <= 12; ++day) {
        scans << scanFolder +
                     QStringLiteral("/Scan-2026-01-%1.pdf").arg(day, 2, 10, QLatin1Char('0'));
        if (day % 4 == 0) WriteFile(scans.back(), MakeData(64 * 1024, day));
    }
    driver.Expect(Picture(folder, QStringLiteral("summary-long-") + language, QString()));
    form.OpenFiles(scans);
    if (!QTest::qWaitFor([&] { return driver.unused() == 0; }, 60000))
        qFatal("the long summary did not come");
    QTest::qWait(100);
    // The finished line under it names what was not done.
    Save(&form, folder, QStringLiteral("finished-") + language);

    // Two files whose gzip files are there, hyphens and spaces in their names, in a folder of a
    // long name: the question with its tick box for the further file, both kept, and the summary
    // that names them, no name broken inside.
    const QString named =
        scratch.filePath(QStringLiteral("Ablage 2026-Januar mit einem recht langen Namen"));
    QDir().mkpath(named);
    QStringList pair;
    for (const QString& name : {QStringLiteral("schon-da.txt"), QStringLiteral("proj-1.2.tar")}) {
        pair << named + QLatin1Char('/') + name;
        WriteFile(pair.back(), MakeData(32 * 1024, 7));
        WriteFile(pair.back() + QStringLiteral(".gz"), "alt");
    }
    driver.Expect(
        Picture(folder, QStringLiteral("question-all-") + language, QStringLiteral("KeepBoth")));
    driver.Expect([](QWidget* modal) {
        modal->findChild<QPushButton*>(QStringLiteral("KeepBoth"))->click();
    });
    driver.Expect(Picture(folder, QStringLiteral("summary-names-") + language, QString()));
    form.OpenFiles(pair);
    if (!QTest::qWaitFor([&] { return driver.unused() == 0; }, 60000))
        qFatal("the named files did not end");
    QTest::qWait(100);

    // The check, as the desktop's "Mit Zwingel prüfen" starts it: a damaged file's message.
    driver.Expect(Picture(folder, QStringLiteral("check-") + language, QString()));
    form.OpenFiles({gz}, true);
    if (!QTest::qWaitFor([&] { return driver.unused() == 0; }, 60000))
        qFatal("the check did not end");
    QTest::qWait(100);

    // Bytes after the gzip data that are no member: the data before them stays, the message says
    // how many could not be read. Then a gzip file whose names give none to write.
    const QString tail = scratch.filePath(QStringLiteral("protokoll.txt.gz"));
    Gzip(tail, MakeData(200 * 1024, 4));
    WriteFile(tail, ReadFile(tail) + QByteArray(4096, 'x'));
    driver.Expect(Picture(folder, QStringLiteral("trailing-") + language, QString()));
    form.OpenFiles({tail});
    if (!QTest::qWaitFor([&] { return driver.unused() == 0; }, 60000))
        qFatal("the file with bytes after its data did not end");
    QTest::qWait(100);
    const QString dots = scratch.filePath(QStringLiteral("...gz"));
    Gzip(dots, MakeData(1024, 5));
    driver.Expect(Picture(folder, QStringLiteral("no-name-") + language, QString()));
    form.OpenFiles({dots});
    if (!QTest::qWaitFor([&] { return driver.unused() == 0; }, 60000))
        qFatal("the file without a name did not end");
    QTest::qWait(100);
    // A folder being packed, caught half-way as the running file above, then cancelled.
    const QString photos = scratch.filePath(QStringLiteral("Fotos"));
    QDir().mkpath(photos + QStringLiteral("/2024"));
    WriteFile(photos + QStringLiteral("/2024/IMG_0412.jpg"), MakeData(256 * 1024 * 1024, 8));
    bool folderPictured = false;
    QObject::connect(bar, &QProgressBar::valueChanged, &form, [&](int value) {
        if (folderPictured || speed->text().isEmpty() || value < bar->maximum() / 10) return;
        folderPictured = true;
        Save(&form, folder, QStringLiteral("folder-running-") + language);
        form.findChild<QPushButton*>(QStringLiteral("BitBtnCancel"))->click();
    });
    driver.Expect(Picture(folder, QStringLiteral("folder-cancelled-") + language, QString()));
    form.OpenFiles({photos});
    if (!QTest::qWaitFor([&] { return driver.unused() == 0; }, 120000))
        qFatal("the folder did not end");
    QTest::qWait(100);

    // A tarball with entries no folder may hold (a way out, an absolute name, a device, a FIFO),
    // made by Python's tarfile: the rest becomes its folder, the message names what was skipped.
    QProcess python;
    python.setWorkingDirectory(scratch.path());
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import io, tarfile
with tarfile.open("Projekt-2026.tar.gz", "w:gz") as tar:
    def add(name, kind=tarfile.REGTYPE, data=b""):
        info = tarfile.TarInfo(name)
        info.type = kind
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
    add("Projekt-2026/", tarfile.DIRTYPE)
    add("Projekt-2026/liesmich.txt", data=b"Hallo")
    add("Projekt-2026/../../ausserhalb.txt", data=b"nein")
    add("/etc/profil", data=b"nein")
    add("Projekt-2026/geraet", tarfile.CHRTYPE)
    add("Projekt-2026/rohr", tarfile.FIFOTYPE)
)")});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        qFatal("no tarball: %s", python.readAllStandardError().constData());
    driver.Expect(Picture(folder, QStringLiteral("tarball-skipped-") + language, QString()));
    form.OpenFiles({scratch.filePath(QStringLiteral("Projekt-2026.tar.gz"))});
    if (!QTest::qWaitFor([&] { return driver.unused() == 0; }, 60000))
        qFatal("the tarball did not end");
    QTest::qWait(100);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt's widget dialog, which the pictures drive, whatever the desktop offers.
    qputenv("ZWINGEL_FILE_DIALOG", "qt");
    QApplication application(argc, argv);
    // The dialog shows the default choices, not those of whoever takes the pictures.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    if (argc != 2) {
        qCritical("usage: zwingel_screenshots FOLDER");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    InstallTranslations(QLocale(QLocale::German, QLocale::Germany));
    TakePictures(folder, QStringLiteral("de"));
    InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    TakePictures(folder, QStringLiteral("en"));
    return 0;
}
