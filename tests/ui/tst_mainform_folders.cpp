// Folders and tarballs as a user meets them in the window: the settings choice that makes a
// tarball its folder (on by default, kept), and the compress dialog's second file type, which
// picks a folder to become FOLDER.tar.gz.
#include <QCheckBox>
#include <QComboBox>
#include <QProcess>

#include "command_fixture.hpp"
#include "commands/choices.hpp"
#include "ui/SettingsDialog.hpp"

using namespace ui_test;

namespace {

// GNU tar's own archive of `folder` (below `dir`), as a user gets one.
bool TarGz(const QString& dir, const QString& folder, const QString& archive) {
    QProcess tar;
    tar.setWorkingDirectory(dir);
    tar.start(QStringLiteral("tar"), {QStringLiteral("czf"), archive, folder});
    return tar.waitForFinished(30000) && tar.exitStatus() == QProcess::NormalExit &&
           tar.exitCode() == 0;
}

// The names GNU tar lists in `archive`, sorted; empty when it is no whole tarball.
QStringList TarList(const QString& archive) {
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("tzf"), archive});
    if (!tar.waitForFinished(30000) || tar.exitCode() != 0) return {};
    QStringList names =
        QString::fromUtf8(tar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    return names;
}

QString Kept() {
    const QSettings settings(QStringLiteral("Zwingel"), QStringLiteral("zwingel"));
    return settings.value(QLatin1String(commands::kTarballFolderKey)).toString();
}

}  // namespace

class FoldersTest : public QObject, public CommandFixture {
    Q_OBJECT

  private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    void tarballChoiceIsOnByDefaultAndKept();
    void compressDialogPicksAFolder();
    void takenFolderIsNeverOfferedForReplacing();

  private:
    // Ctrl+, then `step` on the dialog.
    bool OpenSettings(ModalDriver::Step step) {
        bool done = false;
        driver_->Expect([step, &done](QWidget* modal) {
            step(modal);
            done = true;
        });
        form_->activateWindow();
        if (!QTest::qWaitForWindowActive(form_)) return false;
        QTest::keyClick(form_, Qt::Key_Comma, Qt::ControlModifier);
        return QTest::qWaitFor([&] { return done && QApplication::activeModalWidget() == nullptr; },
                               10000);
    }
    bool Work(const QStringList& files) {
        driver_->Expect(Note());
        const std::size_t before = messages_.size();
        form_->OpenFiles(files);
        return QTest::qWaitFor([&] { return messages_.size() > before; }, 60000);
    }
    void MakeProject() {
        QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("proj/src")));
        QVERIFY(WriteFile(Path(QStringLiteral("proj/src/main.c")), MakeData(100000, 1)));
        QVERIFY(TarGz(dir_->path(), QStringLiteral("proj"), QStringLiteral("proj.tgz")));
        QVERIFY(QDir(Path(QStringLiteral("proj"))).removeRecursively());
    }
};

// On by default: a .tgz becomes its folder. Unticked and kept, the next window makes the .tar
// file of it (named as gzip names it); ticked again, the folder.
void FoldersTest::tarballChoiceIsOnByDefaultAndKept() {
    MakeProject();
    bool shownOn = false;
    QString tip;
    QVERIFY(OpenSettings([&](QWidget* modal) {
        auto* box = modal->findChild<QCheckBox*>(QStringLiteral("TarballFolder"));
        if (box == nullptr) qFatal("no TarballFolder");
        shownOn = box->isChecked();
        tip = box->toolTip();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
        QTest::keyClick(modal, Qt::Key_Return);
    }));
    QVERIFY(shownOn);
    QVERIFY2(tip.contains(QStringLiteral(".tar-Datei")), qPrintable(tip));
    QCOMPARE(Kept(), QStringLiteral("false"));
    QVERIFY(!form_->RunChoices().tarball_folder);

    delete form_;
    form_ = new TGZIPForm;
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    QVERIFY(!form_->RunChoices().tarball_folder);
    QVERIFY(Work({Path(QStringLiteral("proj.tgz"))}));
    QCOMPARE(Entries(), (QStringList{"proj.tar", "proj.tgz"}));
    QVERIFY(QFile::remove(Path(QStringLiteral("proj.tar"))));

    QVERIFY(OpenSettings([](QWidget* modal) {
        auto* box = modal->findChild<QCheckBox*>(QStringLiteral("TarballFolder"));
        if (box == nullptr || box->isChecked()) qFatal("the kept choice is not shown");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2));
        QTest::keyClick(modal, Qt::Key_Return);
    }));
    QCOMPARE(Kept(), QStringLiteral("true"));
    QVERIFY(Work({Path(QStringLiteral("proj.tgz"))}));
    QCOMPARE(Entries(), (QStringList{"proj", "proj.tgz"}));
    QCOMPARE(ReadFile(Path(QStringLiteral("proj/src/main.c"))), MakeData(100000, 1));
    QCOMPARE(messages_.back().text,
             QStringLiteral("Archiv %1 erfolgreich entpackt: %2")
                 .arg(Path(QStringLiteral("proj.tgz")), Path(QStringLiteral("proj"))));
}

// The compress dialog's second file type picks folders: its button then says so, and the folder
// chosen becomes FOLDER.tar.gz. Back on the first type it picks files again.
void FoldersTest::compressDialogPicksAFolder() {
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("Fotos/2024")));
    QVERIFY(WriteFile(Path(QStringLiteral("Fotos/2024/IMG_0412.jpg")), MakeData(200000, 2)));
    QVERIFY(WriteFile(Path(QStringLiteral("a.txt")), MakeData(1000, 3)));
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("Fotos/leer")));

    // Goes through the file types that begin with each of `steps` in turn, then picks `name` when
    // the accept button says `expected` (else closes the dialog: the type did not take).
    const auto pick = [this](const QStringList& steps, const QString& name, const QString& expected,
                             QString* accept) {
        return [this, steps, name, expected, accept](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) qFatal("no file dialog");
            dialog->setDirectory(dir_->path());
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            if (types == nullptr || types->count() != 2) qFatal("no second file type");
            // Chosen from the box with the keyboard, as a user does.
            types->setFocus();
            for (const QString& type : steps) {
                const int at = types->currentIndex();
                QTest::keyClick(types, at + 1 < types->count() ? Qt::Key_Down : Qt::Key_Up);
                if (!types->currentText().startsWith(type)) qFatal("no type %s", qPrintable(type));
            }
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            *accept = buttons->button(QDialogButtonBox::Open)->text();
            if (*accept != expected) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
            buttons->button(QDialogButtonBox::Open)->click();
        };
    };
    QString accept;
    driver_->Expect(pick({QStringLiteral("Ordner")}, QStringLiteral("Fotos"),
                         QStringLiteral("Ordner &komprimieren"), &accept));
    driver_->Expect(Note());
    Click(QStringLiteral("BitBtnNew"));
    QVERIFY(QTest::qWaitFor([&] { return !accept.isEmpty(); }, 10000));
    QCOMPARE(accept, QStringLiteral("Ordner &komprimieren"));
    QVERIFY(QTest::qWaitFor([&] { return !messages_.empty(); }, 60000));
    QCOMPARE(
        messages_.back().text,
        QStringLiteral("Ordner %1 erfolgreich komprimiert.").arg(Path(QStringLiteral("Fotos"))));
    QCOMPARE(TarList(Path(QStringLiteral("Fotos.tar.gz"))),
             (QStringList{"Fotos/", "Fotos/2024/", "Fotos/2024/IMG_0412.jpg", "Fotos/leer/"}));

    // Back on the first type, the dialog picks files again.
    accept.clear();
    driver_->Expect(pick({QStringLiteral("Ordner"), QStringLiteral("Alle")},
                         QStringLiteral("a.txt"), QString::fromUtf8("Ö&ffnen"), &accept));
    driver_->Expect(Note());
    Click(QStringLiteral("BitBtnNew"));
    QVERIFY(QTest::qWaitFor([&] { return !accept.isEmpty(); }, 10000));
    QCOMPARE(accept, QString::fromUtf8("Ö&ffnen"));
    QVERIFY(QTest::qWaitFor([&] { return messages_.size() == 2; }, 60000));
    QCOMPARE(Gunzip(Path(QStringLiteral("a.txt.gz"))), MakeData(1000, 3));
}

// A tarball whose folder's name is taken: the question names the folder and offers only keeping
// both (the default) and cancelling; the existing folder stays as it was.
void FoldersTest::takenFolderIsNeverOfferedForReplacing() {
    MakeProject();
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("proj")));
    QVERIFY(WriteFile(Path(QStringLiteral("proj/eigenes.txt")), "meins"));
    QString question;
    bool replaceOffered = true;
    driver_->Expect([&](QWidget* modal) {
        replaceOffered = modal->findChild<QPushButton*>(QStringLiteral("Replace")) != nullptr;
        Answer(QStringLiteral("KeepBoth"), &question)(modal);
    });
    QVERIFY(Work({Path(QStringLiteral("proj.tgz"))}));
    QVERIFY(!replaceOffered);
    QCOMPARE(question, QString::fromUtf8("Den Ordner %1 gibt es schon.\n„Beide behalten“ speichert "
                                         "den neuen Ordner als proj (1); ein vorhandener Ordner "
                                         "wird nie ersetzt.")
                           .arg(Path(QStringLiteral("proj"))));
    QCOMPARE(Entries(), (QStringList{"proj", "proj (1)", "proj.tgz"}));
    QCOMPARE(QDir(Path(QStringLiteral("proj"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"eigenes.txt"});
    QCOMPARE(ReadFile(Path(QStringLiteral("proj (1)/src/main.c"))), MakeData(100000, 1));
}

QTEST_MAIN(FoldersTest)
#include "tst_mainform_folders.moc"
