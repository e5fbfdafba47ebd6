// The settings as a user meets them: the dialog behind the panel's small button and Ctrl+,, the
// choices kept for the next window (and never garbage), what each does to the files on disk (the
// presets' sizes and XFL byte, the original in the trash), and the same choices as command-line
// words, also handed over by a second launch, also after a window that was killed.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>

#include "command_fixture.hpp"
#include "commands/choices.hpp"
#include "ui/CommandLine.hpp"
#include "ui/SettingsDialog.hpp"
#include "ui/SingleInstance.hpp"
#include "ui/Translations.hpp"

using namespace ui_test;

namespace {

constexpr int kXflByte = 8;

QByteArray TextData(qsizetype size) {
    QByteArray data;
    for (qint64 line = 0; data.size() < size; ++line)
        data += "Zeile " + QByteArray::number(line * 7919 % 100003) + ": der Igel zwingt die " +
                QByteArray::number(line % 37) + " Dateien klein\n";
    data.truncate(size);
    return data;
}

struct Kept {
    QString preset;
    QString trash;
    QString background;
};

// What the settings file holds for the three keys, as text.
Kept StoredNow() {
    const QSettings settings(QStringLiteral("Zwingel"), QStringLiteral("zwingel"));
    return {settings.value(QLatin1String(commands::kPresetKey)).toString(),
            settings.value(QLatin1String(commands::kTrashKey)).toString(),
            settings.value(QLatin1String(commands::kBackgroundKey)).toString()};
}

bool Same(const commands::Choices& a, const commands::Choices& b) {
    return a.preset == b.preset && a.to_trash == b.to_trash && a.background == b.background;
}

QString Describe(const commands::Choices& c) {
    return QStringLiteral("preset %1, trash %2, background %3")
        .arg(int(c.preset))
        .arg(c.to_trash)
        .arg(c.background);
}

}  // namespace

Q_DECLARE_METATYPE(commands::Preset)

class SettingsTest : public QObject, public CommandFixture {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(trashHome_.isValid());
        // The freedesktop trash of the scratch folders' file system: $XDG_DATA_HOME/Trash.
        qputenv("XDG_DATA_HOME", QFile::encodeName(trashHome_.path()));
        QVERIFY(runtime_.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }
    void init() {
        SetUpWindow();
        QDir(trashHome_.filePath(QStringLiteral("Trash"))).removeRecursively();
    }
    void cleanup() { TearDownWindow(); }

    void buttonAndShortcutOpenTheDialog();
    void dialogSetsEachChoice_data();
    void dialogSetsEachChoice();
    void cancelKeepsNothing();
    void staleSocketIsTakenOver();
    void english();
    void garbageGivesTheDefaults_data();
    void garbageGivesTheDefaults();
    void presetsOnDisk();
    void choiceDuringWorkHoldsForTheFilesAfter();
    void originalToTheTrash_data();
    void originalToTheTrash();
    void originalStaysOnFailureAndCancel_data();
    void originalStaysOnFailureAndCancel();
    void commandLine_data();
    void commandLine();
    void handedOverMessage();
    void secondLaunchCarriesItsOptions();
    void optionsHoldForTheRunAndAreNotKept();
    void checkTakesTheOptions();

  private:
    void NewWindow() {
        delete form_;
        form_ = new TGZIPForm;
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
    }
    // Ctrl+, as a user types it; `step` answers the dialog.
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
    // Clicks each named control of the dialog, then presses `key` (Enter: OK, Esc: Abbrechen).
    static ModalDriver::Step Set(const QStringList& controls, Qt::Key key) {
        return [controls, key](QWidget* modal) {
            for (const QString& name : controls) {
                auto* control = modal->findChild<QAbstractButton*>(name);
                if (control == nullptr) qFatal("no control %s", qPrintable(name));
                // On its mark and the start of its text, where a person clicks: a radio button
                // takes no click beyond its text.
                QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(10, control->height() / 2));
            }
            QTest::keyClick(modal, key);
        };
    }
    // Runs `files` through the window and waits for its one message.
    bool Work(const QStringList& files) {
        driver_->Expect(Note());
        const std::size_t before = messages_.size();
        form_->OpenFiles(files);
        return QTest::qWaitFor([&] { return messages_.size() > before; }, 60000);
    }
    QString Trashed(const QString& name) const {
        return trashHome_.filePath(QStringLiteral("Trash/files/") + name);
    }
    QString TrashInfo(const QString& name) const {
        return trashHome_.filePath(QStringLiteral("Trash/info/") + name +
                                   QStringLiteral(".trashinfo"));
    }
    QStringList TrashFiles() const {
        return QDir(trashHome_.filePath(QStringLiteral("Trash/files")))
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    }

    QTemporaryDir trashHome_;
    QTemporaryDir runtime_;
};

// The small button in the panel names what it opens, for the eye and for a screen reader; a
// click and Ctrl+, both open the dialog, modal, with the window's current choices.
void SettingsTest::buttonAndShortcutOpenTheDialog() {
    auto* button = form_->findChild<QToolButton*>(QStringLiteral("SettingsButton"));
    QVERIFY(button != nullptr);
    QCOMPARE(button->toolTip(), QStringLiteral("Einstellungen (Strg+,)"));
    QCOMPARE(button->accessibleName(), QStringLiteral("Einstellungen (Strg+,)"));
    QVERIFY(!button->icon().isNull());

    QString title;
    bool normal = false;
    driver_->Expect([&](QWidget* modal) {
        title = modal->windowTitle();
        normal = modal->findChild<QRadioButton*>(QStringLiteral("Normal"))->isChecked();
        QCOMPARE(
            modal->findChild<QAbstractButton*>(QStringLiteral("Smaller"))->toolTip(),
            QString::fromUtf8("Die Dateien werden etwas kleiner, es dauert aber deutlich länger."));
        modal->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !title.isEmpty(); }, 10000));
    QCOMPARE(title, QStringLiteral("Einstellungen"));
    QVERIFY(normal);
    QVERIFY(OpenSettings(Set({}, Qt::Key_Escape)));
}

void SettingsTest::dialogSetsEachChoice_data() {
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<Qt::Key>("key");  // how the dialog is closed with OK
    QTest::addColumn<commands::Preset>("preset");
    QTest::addColumn<bool>("trash");
    QTest::addColumn<bool>("background");
    using commands::Preset;
    QTest::newRow("Schneller") << QStringList{"Faster"} << Qt::Key_Return << Preset::kFaster
                               << false << false;
    QTest::newRow("Kleiner") << QStringList{"Smaller"} << Qt::Key_Enter << Preset::kSmaller << false
                             << false;
    QTest::newRow("Kleiner, then Normal again")
        << QStringList{"Smaller", "Normal"} << Qt::Key_Return << Preset::kNormal << false << false;
    QTest::newRow("trash") << QStringList{"ToTrash"} << Qt::Key_Return << Preset::kNormal << true
                           << false;
    QTest::newRow("background") << QStringList{"Background"} << Qt::Key_Return << Preset::kNormal
                                << false << true;
    QTest::newRow("all three") << QStringList{"Faster", "ToTrash", "Background"} << Qt::Key_Return
                               << Preset::kFaster << true << true;
}

// OK keeps the choices for the user (the settings file's text values) and for the files from now
// on; a new window starts with them and its dialog shows them.
void SettingsTest::dialogSetsEachChoice() {
    QFETCH(QStringList, controls);
    QFETCH(Qt::Key, key);
    QFETCH(commands::Preset, preset);
    QFETCH(bool, trash);
    QFETCH(bool, background);
    const commands::Choices expected{preset, trash, background};

    QVERIFY(OpenSettings(Set(controls, key)));
    QVERIFY2(Same(form_->RunChoices(), expected), qPrintable(Describe(form_->RunChoices())));
    const Kept kept = StoredNow();
    QCOMPARE(kept.preset, QString::fromStdString(StoredValue(expected, commands::kPresetKey)));
    QCOMPARE(kept.trash, trash ? QStringLiteral("true") : QStringLiteral("false"));
    QCOMPARE(kept.background, background ? QStringLiteral("true") : QStringLiteral("false"));

    NewWindow();
    QVERIFY2(Same(form_->RunChoices(), expected), qPrintable(Describe(form_->RunChoices())));
    commands::Choices shown;
    QVERIFY(OpenSettings([&shown](QWidget* modal) {
        shown = static_cast<SettingsDialog*>(modal)->Chosen();
        QTest::keyClick(modal, Qt::Key_Escape);
    }));
    QVERIFY2(Same(shown, expected), qPrintable(Describe(shown)));
}

// Abbrechen (Esc) keeps nothing and changes nothing.
void SettingsTest::cancelKeepsNothing() {
    QVERIFY(OpenSettings(Set({"Smaller", "ToTrash", "Background"}, Qt::Key_Escape)));
    QVERIFY(Same(form_->RunChoices(), commands::Choices{}));
    QVERIFY(StoredNow().preset.isEmpty());
    NewWindow();
    QVERIFY(Same(form_->RunChoices(), commands::Choices{}));
}

// Where the desktop does not speak German, the button's tip and the whole dialog are English.
void SettingsTest::english() {
    QVERIFY(InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
    NewWindow();
    QStringList texts;
    const bool shown = OpenSettings([&texts](QWidget* modal) {
        texts << modal->windowTitle();
        for (const char* name :
             {"Faster", "Normal", "Smaller", "ToTrash", "Background", "Ok", "Cancel"})
            texts << modal->findChild<QAbstractButton*>(QLatin1String(name))->text();
        texts << modal->findChild<QAbstractButton*>(QStringLiteral("Background"))->toolTip();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    const QString tip = form_->findChild<QToolButton*>(QStringLiteral("SettingsButton"))->toolTip();
    InstallTranslations(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(shown);
    QCOMPARE(tip, QStringLiteral("Settings (Ctrl+,)"));
    QCOMPARE(texts, (QStringList{"Settings", "&Faster", "&Normal", "&Smaller",
                                 "Put the original into the &trash", "Work in the &background",
                                 "OK", "Cancel",
                                 "At most half the processors, at the lowest priority: "
                                 "slower, but the computer stays responsive."}));
}

void SettingsTest::garbageGivesTheDefaults_data() {
    QTest::addColumn<QVariant>("preset");
    QTest::addColumn<QVariant>("flag");  // both the trash and the background
    QTest::addColumn<bool>("valid");     // the values are good ones: Kleiner, both on
    QTest::newRow("good values") << QVariant(QStringLiteral("smaller"))
                                 << QVariant(QStringLiteral("true")) << true;
    QTest::newRow("unknown words")
        << QVariant(QStringLiteral("Kleinst")) << QVariant(QStringLiteral("ja")) << false;
    QTest::newRow("other case") << QVariant(QStringLiteral("SMALLER"))
                                << QVariant(QStringLiteral("TRUE")) << false;
    QTest::newRow("numbers") << QVariant(10) << QVariant(1) << false;
    QTest::newRow("empty") << QVariant(QString()) << QVariant(QString()) << false;
    QTest::newRow("lists") << QVariant(QStringList{"smaller", "faster"})
                           << QVariant(QStringList{"true", "true"}) << false;
    QTest::newRow("bytes") << QVariant(QByteArray("smaller\0x", 9))
                           << QVariant(QByteArray("\xff\xfe", 2)) << false;
}

// Whatever the settings file holds, the window starts; what it cannot read gives the default.
void SettingsTest::garbageGivesTheDefaults() {
    QFETCH(QVariant, preset);
    QFETCH(QVariant, flag);
    QFETCH(bool, valid);
    {
        QSettings settings(QStringLiteral("Zwingel"), QStringLiteral("zwingel"));
        settings.setValue(QLatin1String(commands::kPresetKey), preset);
        settings.setValue(QLatin1String(commands::kTrashKey), flag);
        settings.setValue(QLatin1String(commands::kBackgroundKey), flag);
    }
    NewWindow();
    const commands::Choices expected =
        valid ? commands::Choices{commands::Preset::kSmaller, true, true} : commands::Choices{};
    QVERIFY2(Same(form_->RunChoices(), expected), qPrintable(Describe(form_->RunChoices())));
}

// Each preset chosen in the dialog: the file's header says which (XFL 4 fastest, 0 normal, 2
// smallest), Schneller gives the largest file and Kleiner the smallest, and each holds the data.
void SettingsTest::presetsOnDisk() {
    const QByteArray data = TextData(2 * 1024 * 1024);
    const struct {
        const char* control;
        const char* name;
        int xfl;
    } presets[] = {
        {"Faster", "schneller.txt", 4}, {"Normal", "normal.txt", 0}, {"Smaller", "kleiner.txt", 2}};
    std::vector<qint64> sizes;
    for (const auto& preset : presets) {
        QVERIFY(OpenSettings(Set({QLatin1String(preset.control)}, Qt::Key_Return)));
        const QString path = Path(QLatin1String(preset.name));
        QVERIFY(WriteFile(path, data));
        QVERIFY(Work({path}));
        const QByteArray gz = ReadFile(path + QStringLiteral(".gz"));
        QVERIFY(gz.size() > kXflByte);
        QCOMPARE(int(uchar(gz[kXflByte])), preset.xfl);
        QCOMPARE(Gunzip(path + QStringLiteral(".gz")), data);
        sizes.push_back(gz.size());
    }
    QVERIFY2(sizes[0] > sizes[1] && sizes[1] > sizes[2],
             qPrintable(QStringLiteral("%1 %2 %3").arg(sizes[0]).arg(sizes[1]).arg(sizes[2])));
}

// The dialog opens while a file is compressed, without stopping it; Kleiner chosen then holds for
// the files queued afterwards, and the running file and the ones queued with it keep Normal.
void SettingsTest::choiceDuringWorkHoldsForTheFilesAfter() {
    // Large enough that the dialog comes up well before the first two files are done.
    const QByteArray data = TextData(4 * kLargeFile);
    const QStringList before{Path(QStringLiteral("a.txt")), Path(QStringLiteral("b.txt"))};
    const QString after = Path(QStringLiteral("c.txt"));
    for (const QString& path : before + QStringList{after}) QVERIFY(WriteFile(path, data));
    bool chosen = false;
    int barWhileOpen = -1;
    driver_->When([&] { return Bar()->value() > 0; },
                  [&] { QTest::keyClick(form_, Qt::Key_Comma, Qt::ControlModifier); });
    QPointer<QWidget> dialog;
    int barAtOpen = -1;
    driver_->Expect([&](QWidget* modal) {
        dialog = modal;
        barAtOpen = Bar()->value();
        // The work goes on while the dialog is up; then Kleiner, OK, and one more file.
        driver_->When([&] { return dialog && Bar()->value() > barAtOpen; },
                      [&] {
                          barWhileOpen = Bar()->value();
                          Set({QStringLiteral("Smaller")}, Qt::Key_Return)(dialog);
                          form_->OpenFiles({after});
                          chosen = true;
                      });
    });
    driver_->Expect(Note());
    form_->OpenFiles(before);
    QVERIFY(QTest::qWaitFor([&] { return !messages_.empty(); }, 120000));
    QVERIFY(chosen);
    QVERIFY(barWhileOpen > 0);
    for (const QString& path : before)
        QCOMPARE(int(uchar(ReadFile(path + QStringLiteral(".gz"))[kXflByte])), 0);
    QCOMPARE(int(uchar(ReadFile(after + QStringLiteral(".gz"))[kXflByte])), 2);
    QCOMPARE(Gunzip(after + QStringLiteral(".gz")), data);
}

void SettingsTest::originalToTheTrash_data() {
    QTest::addColumn<bool>("compress");
    QTest::newRow("compressing: the source") << true;
    QTest::newRow("decompressing: the .gz") << false;
}

// With the trash chosen, the original goes to the desktop's trash once its result is in place:
// restorable from there (its .trashinfo names where it was), and the message says so.
void SettingsTest::originalToTheTrash() {
    QFETCH(bool, compress);
    const QByteArray data = MakeData(kSmallFile, 91);
    const QString original = Path(compress ? QStringLiteral("a.txt") : QStringLiteral("a.txt.gz"));
    QVERIFY(compress ? WriteFile(original, data) : Gzip(original, data));
    const QByteArray originalBytes = ReadFile(original);
    QVERIFY(OpenSettings(Set({"ToTrash"}, Qt::Key_Return)));

    QVERIFY(Work({original}));
    QCOMPARE(Entries(),
             QStringList{compress ? QStringLiteral("a.txt.gz") : QStringLiteral("a.txt")});
    QCOMPARE(compress ? Gunzip(Path(QStringLiteral("a.txt.gz"))) : ReadFile(Path("a.txt")), data);
    const QString name = QFileInfo(original).fileName();
    QCOMPARE(TrashFiles(), QStringList{name});
    QCOMPARE(ReadFile(Trashed(name)), originalBytes);
    const QString info = QString::fromUtf8(ReadFile(TrashInfo(name)));
    QVERIFY2(info.startsWith(QStringLiteral("[Trash Info]\n")), qPrintable(info));
    QVERIFY2(QUrl::fromPercentEncoding(info.toUtf8())
                 .contains(QStringLiteral("\nPath=") + original + QLatin1Char('\n')),
             qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("\nDeletionDate=")), qPrintable(info));
    QVERIFY2(messages_.back().text.contains(QStringLiteral("Das Original ist im Papierkorb.")),
             qPrintable(messages_.back().text));
}

void SettingsTest::originalStaysOnFailureAndCancel_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("damaged data") << "damaged";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("cancelled") << "cancel";
    QTest::newRow("output in the way, Abbrechen") << "skipped";
}

// A failure, a cancel or a declined question never touches the original, trash or not.
void SettingsTest::originalStaysOnFailureAndCancel() {
    QFETCH(QString, how);
    QVERIFY(OpenSettings(Set({"ToTrash"}, Qt::Key_Return)));
    QString original;
    if (how == QLatin1String("damaged") || how == QLatin1String("cut")) {
        original = Path(QStringLiteral("kaputt.txt.gz"));
        QVERIFY(Gzip(original, MakeData(kSmallFile, 92)));
        QByteArray gz = ReadFile(original);
        if (how == QLatin1String("damaged")) {
            gz[gz.size() - 8] = static_cast<char>(gz[gz.size() - 8] ^ 1);  // the CRC-32
        } else {
            gz.chop(100);
        }
        QVERIFY(WriteFile(original, gz));
    } else if (how == QLatin1String("cancel")) {
        original = Path(QStringLiteral("gross.bin"));
        QVERIFY(WriteFile(original, MakeData(kLargeFile, 93)));
        driver_->When([&] { return Bar()->value() > Bar()->maximum() / 3; },
                      [&] { Click(QStringLiteral("BitBtnCancel")); });
    } else {
        original = Path(QStringLiteral("b.txt"));
        QVERIFY(WriteFile(original, MakeData(kSmallFile, 94)));
        QVERIFY(WriteFile(original + QStringLiteral(".gz"), "schon da"));
        driver_->Expect(Answer(QStringLiteral("Cancel")));
    }
    const QByteArray before = ReadFile(original);
    QVERIFY(Work({original}));
    QCOMPARE(ReadFile(original), before);
    QVERIFY(TrashFiles().isEmpty());
}

void SettingsTest::commandLine_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("unknown");
    QTest::addColumn<commands::Preset>("preset");  // on top of the defaults
    QTest::addColumn<bool>("trash");
    QTest::addColumn<bool>("background");
    using commands::Preset;
    QTest::newRow("--fast") << QStringList{"--fast", "a.txt"} << QStringList{"--fast"}
                            << QStringList{"a.txt"} << QString() << Preset::kFaster << false
                            << false;
    QTest::newRow("--best after the file")
        << QStringList{"a.txt", "--best"} << QStringList{"--best"} << QStringList{"a.txt"}
        << QString() << Preset::kSmaller << false << false;
    QTest::newRow("the later preset wins")
        << QStringList{"--best", "--fast"} << QStringList{"--best", "--fast"} << QStringList{}
        << QString() << Preset::kFaster << false << false;
    QTest::newRow("--trash --background")
        << QStringList{"--trash", "--background", "b.gz"} << QStringList{"--trash", "--background"}
        << QStringList{"b.gz"} << QString() << Preset::kNormal << true << true;
    QTest::newRow("after --, a file name")
        << QStringList{"--", "--fast"} << QStringList{} << QStringList{"--fast"} << QString()
        << Preset::kNormal << false << false;
    QTest::newRow("gzip's -1 is unknown here")
        << QStringList{"-1", "a.txt"} << QStringList{} << QStringList{"a.txt"} << "-1"
        << Preset::kNormal << false << false;
    QTest::newRow("--faster is unknown")
        << QStringList{"--faster"} << QStringList{} << QStringList{} << "--faster"
        << Preset::kNormal << false << false;
}

// The choices as command-line words: read in order, applied on top of the kept choices.
void SettingsTest::commandLine() {
    QFETCH(QStringList, words);
    QFETCH(QStringList, choices);
    QFETCH(QStringList, files);
    QFETCH(QString, unknown);
    QFETCH(commands::Preset, preset);
    QFETCH(bool, trash);
    QFETCH(bool, background);
    const CommandLine line = ParseCommandLine(words);
    QCOMPARE(line.choices, choices);
    QCOMPARE(line.files, files);
    QCOMPARE(line.unknownOption, unknown);
    const commands::Choices applied = WithOptions(commands::Choices{}, line.choices);
    QVERIFY2(Same(applied, commands::Choices{preset, trash, background}),
             qPrintable(Describe(applied)));
    // On top of kept choices: an option only sets, never clears.
    const commands::Choices kept{commands::Preset::kSmaller, true, false};
    const commands::Choices onTop = WithOptions(kept, line.choices);
    QVERIFY(onTop.to_trash);
    QCOMPARE(onTop.background, background);

    // The window's run: the options hold for its files and are never kept.
    form_->SetRunOptions(line.choices);
    QVERIFY(Same(form_->RunChoices(), applied));
    QVERIFY(StoredNow().preset.isEmpty());
}

// The message a launch hands over: a window of this version takes the files with their options;
// a message of an older launch (no options) still counts; and an older window, which reads only
// the job and the files, finds them where they always were.
void SettingsTest::handedOverMessage() {
    const QStringList files{QStringLiteral("/tmp/ä b.txt"), QStringLiteral("file:///tmp/c.gz")};
    const QStringList options{QStringLiteral("--fast"), QStringLiteral("--trash")};
    {
        QByteArray message = SingleInstance::Message(files, SingleInstance::Job::kTest, options);
        QDataStream old(&message, QIODevice::ReadOnly);
        quint8 job = 0;
        QStringList oldFiles;
        old >> job >> oldFiles;
        QCOMPARE(old.status(), QDataStream::Ok);
        QCOMPARE(job, quint8(SingleInstance::Job::kTest));
        QCOMPARE(oldFiles, files);
    }

    struct Received {
        QStringList files;
        SingleInstance::Job job;
        QStringList options;
    };
    std::vector<Received> received;
    SingleInstance instance;
    QVERIFY(instance.Listen([&](const QStringList& f, SingleInstance::Job j, const QStringList& o) {
        received.push_back({f, j, o});
    }));
    const QString socketName = QDir(runtime_.path()).entryList(QDir::System).value(0);
    QVERIFY(!socketName.isEmpty());

    QByteArray older;
    {
        QDataStream stream(&older, QIODevice::WriteOnly);
        stream << quint8(SingleInstance::Job::kAsNamed) << files;
    }
    const QByteArray newer = SingleInstance::Message(files, SingleInstance::Job::kAsNamed, options);
    for (const QByteArray& message : {older, newer}) {
        QLocalSocket socket;
        socket.connectToServer(runtime_.filePath(socketName));
        QVERIFY(socket.waitForConnected(5000));
        socket.write(message);
        QVERIFY(socket.flush() || socket.bytesToWrite() == 0);
        char answer = 0;
        QVERIFY(QTest::qWaitFor([&] { return socket.bytesAvailable() > 0; }, 10000));
        QVERIFY(socket.getChar(&answer));
        QCOMPARE(answer, '1');
    }
    QCOMPARE(received.size(), std::size_t{2});
    QCOMPARE(received[0].files, files);
    QVERIFY(received[0].options.isEmpty());
    QCOMPARE(received[1].files, files);
    QCOMPARE(received[1].job, SingleInstance::Job::kAsNamed);
    QCOMPARE(received[1].options, options);
}

// A window that was killed leaves its socket behind with nobody listening: the next window
// takes its place and listens, and a launch after it hands its files over to that window.
void SettingsTest::staleSocketIsTakenOver() {
    QString socketPath;
    {
        SingleInstance first;
        QVERIFY(first.Listen([](const QStringList&, SingleInstance::Job, const QStringList&) {}));
        const QStringList names =
            QDir(runtime_.path()).entryList({QStringLiteral("zwingel-*.socket")}, QDir::System);
        QCOMPARE(names.size(), 1);
        socketPath = runtime_.filePath(names.value(0));
    }
    // Qt removes the socket as its window closes; a killed one leaves it, as this bound and
    // closed socket does.
    QVERIFY(!QFileInfo::exists(socketPath));
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(stale >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    QVERIFY(encoded.size() < static_cast<qsizetype>(sizeof address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
    QCOMPARE(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    QVERIFY(QFileInfo::exists(socketPath));
    QVERIFY(!SingleInstance::HandOver({QStringLiteral("/tmp/none.txt")},
                                      SingleInstance::Job::kAsNamed));

    QStringList received;
    SingleInstance window;
    QVERIFY(window.Listen([&](const QStringList& files, SingleInstance::Job, const QStringList&) {
        received = files;
    }));
    // The launch waits for the window's answer, which comes from this thread's events.
    std::atomic<int> handed{-1};
    std::thread launch([&handed] {
        handed =
            SingleInstance::HandOver({QStringLiteral("/tmp/a.txt")}, SingleInstance::Job::kAsNamed)
                ? 1
                : 0;
    });
    const bool answered = QTest::qWaitFor([&handed] { return handed.load() >= 0; }, 20000);
    launch.join();
    QVERIFY(answered);
    QCOMPARE(handed.load(), 1);
    QCOMPARE(received, QStringList{QStringLiteral("/tmp/a.txt")});
}

// The real program: a second launch with --fast hands its file to the running window, which
// compresses that one fastest (XFL 4); a later launch without options gets the window's own
// choice again (Kleiner, kept in the settings file: XFL 2).
void SettingsTest::secondLaunchCarriesItsOptions() {
    const QByteArray data = TextData(kSmallFile);
    QVERIFY(WriteFile(Path(QStringLiteral("b.txt")), data));
    QVERIFY(WriteFile(Path(QStringLiteral("c.txt")), data));
    QTemporaryDir runtime;
    QTemporaryDir config;
    {
        QSettings kept(config.filePath(QStringLiteral("Zwingel/zwingel.conf")),
                       QSettings::NativeFormat);
        kept.setValue(QLatin1String(commands::kPresetKey), QStringLiteral("smaller"));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(ZWINGEL_PATH), QStringList{});
    QVERIFY(first.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return !QDir(runtime.path()).isEmpty(QDir::System); }, 30000));
    const auto launch = [&](const QStringList& words) {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(dir_->path());
        second.start(QStringLiteral(ZWINGEL_PATH), words);
        return second.waitForFinished(30000) && second.exitCode() == 0;
    };
    const auto xfl = [&](const QString& name) {
        const QByteArray gz = ReadFile(Path(name));
        return Gunzip(Path(name)) == data ? int(uchar(gz[kXflByte])) : -1;
    };
    const bool handed = launch({QStringLiteral("--fast"), QStringLiteral("b.txt")});
    const bool fast = QTest::qWaitFor([&] { return xfl(QStringLiteral("b.txt.gz")) == 4; }, 30000);
    // The window's message for b.txt waits for a person; the next file waits for it. So c.txt
    // goes to a window of its own here only if the first one is gone.
    first.kill();
    first.waitForFinished();
    QVERIFY(handed);
    QVERIFY(fast);

    // A fresh window (in a fresh runtime folder: the killed one left its socket behind).
    QTemporaryDir runtimeAgain;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeAgain.path());
    QProcess again;
    again.setProcessEnvironment(environment);
    again.start(QStringLiteral(ZWINGEL_PATH), QStringList{});
    QVERIFY(again.waitForStarted());
    QVERIFY(
        QTest::qWaitFor([&] { return !QDir(runtimeAgain.path()).isEmpty(QDir::System); }, 30000));
    const bool handedAgain = launch({QStringLiteral("c.txt")});
    const bool smallest =
        QTest::qWaitFor([&] { return xfl(QStringLiteral("c.txt.gz")) == 2; }, 30000);
    again.kill();
    again.waitForFinished();
    QVERIFY(handedAgain);
    QVERIFY(smallest);
}

// The program started for a file with --fast --trash: the file is compressed fastest and its
// original goes to the trash; the settings file stays as it was (Kleiner kept, no trash).
void SettingsTest::optionsHoldForTheRunAndAreNotKept() {
    const QByteArray data = TextData(kSmallFile);
    QVERIFY(WriteFile(Path(QStringLiteral("a.txt")), data));
    QTemporaryDir runtime;
    QTemporaryDir config;
    const QString file = config.filePath(QStringLiteral("Zwingel/zwingel.conf"));
    {
        QSettings kept(file, QSettings::NativeFormat);
        kept.setValue(QLatin1String(commands::kPresetKey), QStringLiteral("smaller"));
    }
    const QByteArray before = ReadFile(file);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), trashHome_.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZWINGEL_PATH),
                  {QStringLiteral("--fast"), QStringLiteral("--trash"), Path("a.txt")});
    QVERIFY(program.waitForStarted());
    const bool done = QTest::qWaitFor(
        [&] {
            const QByteArray gz = ReadFile(Path(QStringLiteral("a.txt.gz")));
            return TrashFiles() == QStringList{QStringLiteral("a.txt")} && gz.size() > kXflByte &&
                   uchar(gz[kXflByte]) == 4 && Gunzip(Path(QStringLiteral("a.txt.gz"))) == data;
        },
        30000);
    program.kill();
    program.waitForFinished();
    QVERIFY(done);
    QCOMPARE(ReadFile(Trashed(QStringLiteral("a.txt"))), data);
    QCOMPARE(ReadFile(file), before);
}

// zwingel --test takes the four words too: the check runs (in the background with
// --background) and neither the preset nor the trash touches anything.
void SettingsTest::checkTakesTheOptions() {
    const QString gz = Path(QStringLiteral("gut.txt.gz"));
    QVERIFY(Gzip(gz, MakeData(kSmallFile, 95)));
    const QByteArray before = ReadFile(gz);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), trashHome_.path());
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZWINGEL_PATH),
                  {QStringLiteral("--test"), QStringLiteral("--best"), QStringLiteral("--trash"),
                   QStringLiteral("--background"), gz});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), gz + QStringLiteral(": OK\n"));
    QCOMPARE(ReadFile(gz), before);
    QVERIFY(TrashFiles().isEmpty());
}

QTEST_MAIN(SettingsTest)
#include "tst_mainform_settings.moc"
