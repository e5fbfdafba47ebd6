// Zwingel as the desktop reaches it: files named on the command line (what a file manager passes),
// files dropped on the window, and --help / --version where there is no display.
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <vector>

#include "command_fixture.hpp"
#include "ui/CommandLine.hpp"

using namespace ui_test;

class DesktopTest : public QObject, public CommandFixture {
    Q_OBJECT

  private slots:
    // By default Qt asks the application to quit when the last visible window closes. Windows come
    // and go between the tests of this one process, so that is switched off once, before the first
    // of them.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    void parse_data();
    void parse();
    void helpOrVersionAskedBeforeTheWindow_data();
    void helpOrVersionAskedBeforeTheWindow();
    void files_data();
    void files();
    void drop();
    void checkInTheWindow();
    void dropDuringACommandWaitsItsTurn();
    void helpAndVersionWithoutDisplay_data();
    void helpAndVersionWithoutDisplay();
    void testAndUnknownOptionWithoutDisplay_data();
    void testAndUnknownOptionWithoutDisplay();
    void programTakesItsArguments();
    void secondLaunchHandsItsFilesOver();
    void launchInAnotherSessionOpensItsOwnWindow_data();
    void launchInAnotherSessionOpensItsOwnWindow();
    void damagedFileInTheMiddle();
    void answerForAllFurtherFiles();
    void startedWithFilesClosesWhenDone();
    void filesHandedOverDuringTheMessageBeginTheNextBatch();

  private:
    // Waits until the queue has been worked through: every expected message noted.
    bool WaitForMessages(std::size_t count) {
        // qWaitFor keeps the event loop turning, which lets the window work and its dialogs be
        // answered meanwhile. It returns at once when the count is reached and gives false after
        // 60 seconds. Since more messages than asked for also satisfy it, tests that need an exact
        // number compare messages_.size() afterwards.
        return QTest::qWaitFor([&] { return messages_.size() >= count; }, 60000);
    }
    // Plays both halves of a drag from the desktop on the middle of the window. sendEvent delivers
    // synchronously, so the mime data can live on this stack frame. A failed check leaves only
    // this helper: the calling test is marked as failed but runs on.
    void Drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = form_->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_, &enter);
        // A real drag gives no drop to a widget that refused the enter event. The drop below is
        // sent directly and would arrive regardless, so acceptance has to be checked here.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form_, &drop);
        QVERIFY(drop.isAccepted());
    }
};

void DesktopTest::parse_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    // Empty where no unknown option is expected.
    QTest::addColumn<QString>("unknown");

    QTest::newRow("nothing") << QStringList{} << QStringList{} << false << false << QString();
    QTest::newRow("files in order") << QStringList{"b.gz", "a.txt"} << QStringList{"b.gz", "a.txt"}
                                    << false << false << QString();
    QTest::newRow("help") << QStringList{"--help"} << QStringList{} << true << false << QString();
    // An option does not end the reading of the words: x after -V is still collected as a file.
    QTest::newRow("short version")
        << QStringList{"-V", "x"} << QStringList{"x"} << false << true << QString();
    // The first "--" is swallowed and turns off option reading for the rest, so --help ends up in
    // files and the help flag stays false.
    QTest::newRow("leading dash after --")
        << QStringList{"--", "-x.txt", "--help"} << QStringList{"-x.txt", "--help"} << false
        << false << QString();
    QTest::newRow("lone dash is a name")
        << QStringList{"-"} << QStringList{"-"} << false << false << QString();
    // The counterpart of the row with "--": without it, the same name is reported as an unknown
    // option and kept out of files, while the word after it is still taken.
    QTest::newRow("unknown option")
        << QStringList{"-x.txt", "a"} << QStringList{"a"} << false << false << "-x.txt";
    QTest::newRow("spaces, newline, umlauts kept as they are")
        << QStringList{"mit Leerzeichen.txt", "zwei\nZeilen", QString::fromUtf8("Größe.gz")}
        << QStringList{"mit Leerzeichen.txt", "zwei\nZeilen", QString::fromUtf8("Größe.gz")}
        << false << false << QString();
}

void DesktopTest::parse() {
    QFETCH(QStringList, words);
    QFETCH(QStringList, files);
    QFETCH(bool, help);
    QFETCH(bool, version);
    QFETCH(QString, unknown);
    // ParseCommandLine gets the words alone, with no program name in front, unlike
    // ParseRawCommandLine further down, which is given a whole argv.
    const CommandLine line = ParseCommandLine(words);
    QCOMPARE(line.files, files);
    QCOMPARE(line.help, help);
    QCOMPARE(line.version, version);
    QCOMPARE(line.unknownOption, unknown);
}

// The raw arguments are looked at before any window exists, past Qt's own options; after "--"
// every word is a file name, so "zwingel -- --help" compresses a file called --help (or says it
// is not there) and prints no help.
void DesktopTest::helpOrVersionAskedBeforeTheWindow_data() {
    QTest::addColumn<QStringList>("words");
    // True if either help or version is expected; the test does not tell the two apart, as parse()
    // already does.
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("test");
    QTest::addColumn<QString>("unknown");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("--help") << QStringList{"--help"} << true << false << QString() << QStringList{};
    // The request counts wherever it stands before "--", and the file named ahead of it is still
    // listed.
    QTest::newRow("-V after a file")
        << QStringList{"a.txt", "-V"} << true << false << QString() << QStringList{"a.txt"};
    QTest::newRow("--help after --")
        << QStringList{"--", "--help"} << false << false << QString() << QStringList{"--help"};
    QTest::newRow("--version after --") << QStringList{"a.txt", "--", "--version"} << false << false
                                        << QString() << QStringList{"a.txt", "--version"};
    // Three shapes of Qt option: -platform takes the next word as its value, --style=fusion
    // carries its value along, and -reverse has none. If the value of -platform were not skipped
    // with it, xcb would turn up as a file beside b.gz.
    QTest::newRow("Qt's options pass")
        << QStringList{"-platform", "xcb", "--style=fusion", "-reverse", "b.gz"} << false << false
        << QString() << QStringList{"b.gz"};
    // Letting Qt's options pass must not let others through: offscreen is skipped as a value, and
    // --bogus is still reported.
    QTest::newRow("unknown beside Qt's")
        << QStringList{"-platform", "offscreen", "--bogus", "b.gz"} << false << false
        << QString("--bogus") << QStringList{"b.gz"};
    QTest::newRow("test") << QStringList{"-t", "b.gz", "c.gz"} << false << true << QString()
                          << QStringList{"b.gz", "c.gz"};
}

void DesktopTest::helpOrVersionAskedBeforeTheWindow() {
    QFETCH(QStringList, words);
    QFETCH(bool, asks);
    QFETCH(bool, test);
    QFETCH(QString, unknown);
    QFETCH(QStringList, files);
    // Builds what main() receives. storage owns the bytes and argv only points into them, so the
    // pointers are taken in a second loop, after storage has stopped growing, and storage has to
    // outlive the call. The non-const reference in that loop is what makes data() return writable
    // memory.
    std::vector<QByteArray> storage{QByteArrayLiteral("zwingel")};
    for (const QString& word : words) storage.push_back(word.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : storage) argv.push_back(word.data());
    // As in main(), the array ends with a null pointer that the count leaves out: for the single
    // word --help, argc is 2 and argv has three entries.
    argv.push_back(nullptr);
    const CommandLine line = ParseRawCommandLine(static_cast<int>(storage.size()), argv.data());
    QCOMPARE(line.help || line.version, asks);
    QCOMPARE(line.test, test);
    QCOMPARE(line.unknownOption, unknown);
    QCOMPARE(line.files, files);
}

void DesktopTest::files_data() {
    QTest::addColumn<QStringList>("names");       // files made in the scratch folder first
    QTest::addColumn<QStringList>("handed");      // what is handed to the window
    QTest::addColumn<QStringList>("messages");    // %1: the scratch folder
    QTest::addColumn<QStringList>("afterwards");  // the scratch folder's contents

    const QString packed = QStringLiteral("Datei %1/%2 erfolgreich komprimiert.");
    const QString unpacked = QStringLiteral("Datei %1/%2 erfolgreich dekomprimiert.");
    const QString umlauts = QString::fromUtf8("Grüße äöü ß.txt");

    QTest::newRow("one gzip file")
        << QStringList{"a.txt.gz"} << QStringList{"a.txt.gz"}
        << QStringList{unpacked.arg("%1", "a.txt.gz")} << QStringList{"a.txt", "a.txt.gz"};
    QTest::newRow("one other file")
        << QStringList{"b.txt"} << QStringList{"b.txt"} << QStringList{packed.arg("%1", "b.txt")}
        << QStringList{"b.txt", "b.txt.gz"};
    // More than one file: one summary, no message per file.
    QTest::newRow("several") << QStringList{"a.txt.gz", "b.txt"} << QStringList{"b.txt", "a.txt.gz"}
                             << QStringList{QStringLiteral(
                                    "2 von 2 Dateien erledigt.\nKomprimiert: 1\nDekomprimiert: 1")}
                             << QStringList{"a.txt", "a.txt.gz", "b.txt", "b.txt.gz"};
    QTest::newRow("a missing one, then the rest go on")
        << QStringList{"b.txt"} << QStringList{"fehlt.txt", "b.txt"}
        << QStringList{QStringLiteral("1 von 2 Dateien erledigt.\nKomprimiert: 1\n"
                                      "Fehlgeschlagen: 1\n\nfehlt.txt (in %1): fehlgeschlagen. Die "
                                      "Datei wurde nicht gefunden.")}
        << QStringList{"b.txt", "b.txt.gz"};
    // A folder becomes its .tar.gz.
    QTest::newRow("a folder") << QStringList{} << QStringList{"ordner"}
                              << QStringList{QStringLiteral("Ordner %1/ordner erfolgreich "
                                                            "komprimiert.")}
                              << QStringList{"ordner", "ordner.tar.gz"};
    QTest::newRow("a name with spaces")
        << QStringList{"mit Leerzeichen.txt"} << QStringList{"mit Leerzeichen.txt"}
        << QStringList{packed.arg("%1", "mit Leerzeichen.txt")}
        << QStringList{"mit Leerzeichen.txt", "mit Leerzeichen.txt.gz"};
    QTest::newRow("a leading dash")
        << QStringList{"-x.txt"} << QStringList{"-x.txt"} << QStringList{packed.arg("%1", "-x.txt")}
        << QStringList{"-x.txt", "-x.txt.gz"};
    QTest::newRow("a newline") << QStringList{"zwei\nZeilen"} << QStringList{"zwei\nZeilen"}
                               << QStringList{packed.arg("%1", "zwei\nZeilen")}
                               << QStringList{"zwei\nZeilen", "zwei\nZeilen.gz"};
    QTest::newRow("non-ASCII") << QStringList{umlauts} << QStringList{umlauts}
                               << QStringList{packed.arg("%1", umlauts)}
                               << QStringList{umlauts, umlauts + ".gz"};
    QTest::newRow("a file URL and one that is not local")
        << QStringList{"b.txt"} << QStringList{"https://example.org/b.txt", "file://%1/b.txt"}
        << QStringList{QStringLiteral("1 von 2 Dateien erledigt.\nKomprimiert: 1\n"
                                      "Fehlgeschlagen: 1\n\nhttps://example.org/b.txt: "
                                      "fehlgeschlagen. Das ist keine Datei auf diesem Rechner. "
                                      "Zwingel bearbeitet nur lokale Dateien.")}
        << QStringList{"b.txt", "b.txt.gz"};
}

// Files handed over are worked through one after the other, each with the command its name asks
// for (relative names count from the current folder), and end with one message.
void DesktopTest::files() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, handed);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, afterwards);
    const QByteArray data = MakeData(kSmallFile, 71);
    for (const QString& name : names) {
        QVERIFY(name.endsWith(QLatin1String(".gz")) ? Gzip(Path(name), data)
                                                    : WriteFile(Path(name), data));
    }
    QVERIFY(QDir().mkpath(Path(QStringLiteral("ordner"))));
    if (!afterwards.contains(QStringLiteral("ordner"))) QVERIFY(QDir().rmdir(Path("ordner")));

    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    for (int i = 0; i < int(messages.size()); ++i) driver_->Expect(Note());
    QStringList words;
    for (const QString& word : handed)
        words << QString(word).replace(QLatin1String("%1"), dir_->path());
    form_->OpenFiles(words);
    const bool done = WaitForMessages(std::size_t(messages.size()));
    QDir::setCurrent(before);
    QVERIFY(done);

    QCOMPARE(messages_.size(), std::size_t(messages.size()));
    for (int i = 0; i < int(messages.size()); ++i)
        QCOMPARE(messages_[std::size_t(i)].text, QString(messages[i]).replace("%1", dir_->path()));
    afterwards.sort();
    QCOMPARE(Entries(), afterwards);
    for (const QString& name : afterwards) {
        if (name.endsWith(QLatin1String(".tar.gz"))) {
            // The empty folder's tar stream: its one header, under the folder's name.
            QVERIFY(Gunzip(Path(name)).startsWith("ordner/"));
        } else if (name.endsWith(QLatin1String(".gz"))) {
            QCOMPARE(Gunzip(Path(name)), data);
        } else if (name != QLatin1String("ordner")) {
            QCOMPARE(ReadFile(Path(name)), data);
        }
    }
}

// Dropped files go the same way; a URL that is no local file is named in the summary.
void DesktopTest::drop() {
    const QByteArray data = MakeData(kSmallFile, 72);
    QVERIFY(WriteFile(Path(QStringLiteral("a.txt")), data));
    QVERIFY(Gzip(Path(QStringLiteral("b.gz")), data));
    driver_->Expect(Note());
    // The address that is not local stands in the middle, so b.gz is reached only if the queue
    // goes on after the failure.
    Drop({QUrl::fromLocalFile(Path(QStringLiteral("a.txt"))),
          QUrl(QStringLiteral("smb://server/share/c.txt")),
          QUrl::fromLocalFile(Path(QStringLiteral("b.gz")))});
    QVERIFY(WaitForMessages(1));
    QCOMPARE(messages_[0].text,
             QStringLiteral("2 von 3 Dateien erledigt.\nKomprimiert: 1\nDekomprimiert: 1\n"
                            "Fehlgeschlagen: 1\n\nsmb://server/share/c.txt: fehlgeschlagen. Das "
                            "ist keine Datei auf diesem Rechner. Zwingel bearbeitet nur lokale "
                            "Dateien."));
    // One failure among three is enough for the warning icon, although the other two files
    // succeeded.
    QCOMPARE(messages_[0].icon, QMessageBox::Warning);
    QCOMPARE(Gunzip(Path(QStringLiteral("a.txt.gz"))), data);
    QCOMPARE(ReadFile(Path(QStringLiteral("b"))), data);
}

// "Mit Zwingel prüfen" from the desktop: the files are checked in the window, through the same
// queue and message, and nothing is written.
void DesktopTest::checkInTheWindow() {
    const QByteArray data = MakeData(kSmallFile, 78);
    QVERIFY(Gzip(Path(QStringLiteral("gut.gz")), data));
    QByteArray crc = ReadFile(Path(QStringLiteral("gut.gz")));
    crc[crc.size() - 8] = static_cast<char>(crc[crc.size() - 8] ^ 1);
    QVERIFY(WriteFile(Path(QStringLiteral("crc.gz")), crc));
    const QStringList before = QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden);

    driver_->Expect(Note());
    form_->OpenFiles({Path(QStringLiteral("gut.gz"))}, true);
    QVERIFY(WaitForMessages(1));
    QCOMPARE(messages_[0].text,
             QStringLiteral("Datei %1 ist in Ordnung.").arg(Path(QStringLiteral("gut.gz"))));
    QCOMPARE(messages_[0].icon, QMessageBox::Information);

    driver_->Expect(Note());
    form_->OpenFiles({Path(QStringLiteral("gut.gz")), Path(QStringLiteral("crc.gz"))}, true);
    QVERIFY(WaitForMessages(2));
    QCOMPARE(messages_[1].text,
             QStringLiteral("2 von 2 Dateien geprüft.\nGeprüft, in Ordnung: 1\nGeprüft, nicht in "
                            "Ordnung: 1\n\n%1: nicht in Ordnung. Die Daten sind beschädigt: die "
                            "Prüfsumme (CRC-32) stimmt nicht.")
                 .arg(Listed(Path(QStringLiteral("crc.gz")))));
    QCOMPARE(messages_[1].icon, QMessageBox::Warning);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

// A drop while a file runs is not started inside it: it joins the queue, runs once that file is
// done, and the batch ends with one message.
void DesktopTest::dropDuringACommandWaitsItsTurn() {
    const QString big = Path(QStringLiteral("gross.bin"));
    const QString small = Path(QStringLiteral("klein.gz"));
    const QByteArray bigData = MakeData(kLargeFile, 73);
    QVERIFY(WriteFile(big, bigData));
    QVERIFY(Gzip(small, MakeData(kSmallFile, 74)));
    // The two flags are set inside callbacks and checked at the end, because a QVERIFY in a lambda
    // would leave only that lambda and the test would carry on.
    bool bigStillRunning = false;
    bool bigWholeWhenSmallBegan = false;
    driver_->Expect(Choose(big));
    // A bar above zero shows that work on the large file has begun. The drop is made from this
    // callback, while the command is under way.
    driver_->When([&] { return StatusIs(big, "komprimiert") && Bar()->value() > 0; },
                  [&] {
                      // Recorded before the drop: were the bar already full, the test would prove
                      // nothing about a drop in the middle of a command.
                      bigStillRunning = Bar()->value() < Bar()->maximum();
                      Drop({QUrl::fromLocalFile(small)});
                  });
    // The status "2 von 2" shows that the dropped file was added to the running batch. If the
    // large file's output unpacks completely at that moment, its command was finished before the
    // small one began.
    driver_->When(
        [&] {
            return Status()->text() ==
                   QStringLiteral("Datei 2 von 2: %1 wird dekomprimiert.").arg(small);
        },
        [&] { bigWholeWhenSmallBegan = Gunzip(big + QStringLiteral(".gz")) == bigData; });
    driver_->Expect(Note());
    // The first file is started through the button and the file dialog, the second comes by drop;
    // one shared summary at the end shows that both ways feed the same queue.
    Click(QStringLiteral("BitBtnNew"));
    QVERIFY(WaitForMessages(1));
    QVERIFY(bigStillRunning);
    QVERIFY(bigWholeWhenSmallBegan);
    QCOMPARE(messages_.size(), std::size_t{1});
    QCOMPARE(messages_[0].text,
             QStringLiteral("2 von 2 Dateien erledigt.\nKomprimiert: 1\nDekomprimiert: 1"));
}

void DesktopTest::helpAndVersionWithoutDisplay_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("begins");
    QTest::newRow("--help") << "--help"
                            << "Aufruf: zwingel";
    QTest::newRow("-h") << "-h"
                        << "Aufruf: zwingel";
    // ZWINGEL_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time. The newline matters because the test uses startsWith: it pins the end of the version,
    // so a longer one does not match.
    QTest::newRow("--version") << "--version"
                               << "zwingel " ZWINGEL_VERSION "\n";
}

// A terminal over SSH has no display: the answer still comes, on standard output.
void DesktopTest::helpAndVersionWithoutDisplay() {
    QFETCH(QString, option);
    QFETCH(QString, begins);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well as the display variables: if the test run itself is set to a
    // platform without a display, the child would inherit it and could open its window after all.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    // The output is decoded as UTF-8 below, so the child's locale is set here and not left to the
    // machine.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZWINGEL_PATH), {option});
    // A program that opened a window instead of answering would not end by itself; the limit turns
    // that into a failure after 30 seconds.
    QVERIFY(program.waitForFinished(30000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(output.startsWith(begins), qPrintable(output));
}

// Three exit codes are expected: 0 if all files are intact, 1 if at least one check failed, 2 if
// the command line itself cannot be used. Results of the checks are expected on standard output,
// errors in the call on standard error.
void DesktopTest::testAndUnknownOptionWithoutDisplay_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");  // %D stands for the scratch folder
    QTest::addColumn<QString>("errBegins");
    QTest::newRow("intact") << QStringList{"-t", "gut.gz", "zwei.gz"} << 0
                            << "%D/gut.gz: in Ordnung\n%D/zwei.gz: in Ordnung\n"
                            << QString();
    // One line per file in the order given, with the intact file first and five different failures
    // after it: a failure must neither stop the run nor change the lines that follow.
    QTest::newRow("each failure")
        << QStringList{"--test", "gut.gz", "crc.gz", "kurz.gz", "text.txt", "fehlt.gz", "ordner"}
        << 1
        << "%D/gut.gz: in Ordnung\n"
           "%D/crc.gz: Die Daten sind beschädigt: die Prüfsumme (CRC-32) stimmt nicht.\n"
           "%D/kurz.gz: Die GZIP-Datei ist unvollständig: sie endet zu früh.\n"
           "%D/text.txt: Die Datei ist keine GZIP-Datei.\n"
           "%D/fehlt.gz: Die Datei wurde nicht gefunden.\n"
           "%D/ordner: Das ist keine Datei, sondern ein Ordner oder Gerät.\n"
        << QString();
    QTest::newRow("no file") << QStringList{"--test"} << 2 << QString()
                             << "zwingel: --test braucht eine DATEI";
    // gut.gz is intact, yet it must not be mentioned: the unknown option ends the run before any
    // file is reported.
    QTest::newRow("unknown option") << QStringList{"--bogus", "gut.gz"} << 2 << QString()
                                    << "zwingel: unbekannte Option --bogus";
}

// A check on the terminal writes nothing, says one line per file and needs no display; an
// unknown option gets the usage there too.
void DesktopTest::testAndUnknownOptionWithoutDisplay() {
    QFETCH(QStringList, words);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errBegins);
    const QByteArray data = MakeData(kSmallFile, 77);
    QVERIFY(Gzip(Path(QStringLiteral("gut.gz")), data));
    QByteArray two = ReadFile(Path(QStringLiteral("gut.gz")));
    // The gzip format allows several members one after another in a file, so two copies joined
    // together are still valid and must be read to the end of the second.
    two += two;
    QVERIFY(WriteFile(Path(QStringLiteral("zwei.gz")), two));
    QByteArray crc = ReadFile(Path(QStringLiteral("gut.gz")));
    crc[crc.size() - 8] = static_cast<char>(crc[crc.size() - 8] ^ 1);
    QVERIFY(WriteFile(Path(QStringLiteral("crc.gz")), crc));
    // Cutting at half removes the trailer with the checksum and part of the data, so the changed
    // CRC is never reached and the early end is what gets reported.
    QVERIFY(WriteFile(Path(QStringLiteral("kurz.gz")), crc.left(crc.size() / 2)));
    QVERIFY(WriteFile(Path(QStringLiteral("text.txt")), data));
    QVERIFY(QDir().mkpath(Path(QStringLiteral("ordner"))));
    const QStringList before = QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir_->path());
    QStringList arguments;
    // Options are passed as they are and file names become absolute paths, which is why the
    // expected lines begin with %D.
    for (const QString& word : words)
        arguments << (word.startsWith(QLatin1Char('-')) ? word : Path(word));
    program.start(QStringLiteral(ZWINGEL_PATH), arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()),
             QString(out).replace(QLatin1String("%D"), dir_->path()));
    const QString error = QString::fromUtf8(program.readAllStandardError());
    // Failed checks leave standard error empty too; text is expected there only for a wrong call,
    // and then the usage must come with it.
    if (errBegins.isEmpty()) {
        QCOMPARE(error, QString());
    } else {
        QVERIFY2(error.startsWith(errBegins), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("Aufruf: zwingel")), qPrintable(error));
    }
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

// The program itself hands its arguments to the window: a name with a leading dash, a space and
// umlauts, after "--", is compressed (the program is stopped once the gzip file is in place; its
// message box would wait for a person).
void DesktopTest::programTakesItsArguments() {
    const QString name = QString::fromUtf8("-Grüße an alle.txt");
    const QByteArray data = MakeData(kSmallFile, 75);
    QVERIFY(WriteFile(Path(name), data));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Its own runtime folder: no other Zwingel window takes the files instead.
    QTemporaryDir runtime;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir_->path());
    program.start(QStringLiteral(ZWINGEL_PATH), {QStringLiteral("--"), name});
    QVERIFY(program.waitForStarted());
    // Unpacking and comparing also settles whether the file is complete: one that is still being
    // written does not yield data, and the wait goes on.
    const bool made =
        QTest::qWaitFor([&] { return Gunzip(Path(name + QStringLiteral(".gz"))) == data; }, 30000);
    // Stopped before the result is checked, so the program is ended in the failing case as well.
    program.kill();
    program.waitForFinished();
    QVERIFY(made);
}

// A second launch while a window is open hands its files (named relative to its own folder) to
// that window and ends; the window works them off. Started without files, the first window
// stays; both programs share a private runtime folder, as one user's session does.
void DesktopTest::secondLaunchHandsItsFilesOver() {
    const QByteArray data = MakeData(kSmallFile, 76);
    QVERIFY(QDir().mkpath(Path(QStringLiteral("unten"))));
    QVERIFY(WriteFile(Path(QStringLiteral("unten/b.txt")), data));
    // Declared before both processes and so destroyed after them: the folder with the socket lasts
    // as long as either program may use it.
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(ZWINGEL_PATH), QStringList{});
    QVERIFY(first.waitForStarted());
    // The first window listens once its socket is there.
    QVERIFY(QTest::qWaitFor([&] { return !QDir(runtime.path()).isEmpty(QDir::System); }, 30000));

    QProcess second;
    second.setProcessEnvironment(environment);
    // The first program was not started in this folder, so the bare name b.txt can be found only
    // if it is resolved against the second program's folder before or during the handover.
    second.setWorkingDirectory(Path(QStringLiteral("unten")));
    second.start(QStringLiteral(ZWINGEL_PATH), {QStringLiteral("b.txt")});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 0);
    // The second program has already ended here, while the work in the window may still be
    // running, so the result is waited for separately.
    const bool made = QTest::qWaitFor(
        [&] { return Gunzip(Path(QStringLiteral("unten/b.txt.gz"))) == data; }, 30000);
    // Noted before kill(), which would change the answer.
    const bool firstStillThere = first.state() == QProcess::Running;
    first.kill();
    first.waitForFinished();
    QVERIFY(made);
    QVERIFY(firstStillThere);
}

void DesktopTest::launchInAnotherSessionOpensItsOwnWindow_data() {
    QTest::addColumn<QString>("variable");    // what differs between the two launches
    QTest::addColumn<QString>("second");      // its value in the second launch
    QTest::addColumn<bool>("runtimeFolder");  // XDG_RUNTIME_DIR is set for both
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("same session") << QString() << QString() << true << true;
    QTest::newRow("same session, no runtime folder") << QString() << QString() << false << true;
    QTest::newRow("other X display") << "DISPLAY"
                                     << ":72" << true << false;
    QTest::newRow("other Wayland display") << "WAYLAND_DISPLAY"
                                           << "wayland-9" << true << false;
    QTest::newRow("other login session") << "XDG_SESSION_ID"
                                         << "c9" << true << false;
    QTest::newRow("other X display, no runtime folder") << "DISPLAY"
                                                        << ":72" << false << false;
}

// A window is open in one desktop session; a launch of the same user in another session (another
// display, another login session) opens a window of its own there instead of handing its file to
// the first one, also where XDG_RUNTIME_DIR is unset. In the same session it hands over.
void DesktopTest::launchInAnotherSessionOpensItsOwnWindow() {
    QFETCH(QString, variable);
    QFETCH(QString, second);
    QFETCH(bool, runtimeFolder);
    QFETCH(bool, handedOver);
    const QByteArray data = MakeData(kSmallFile, 78);
    QVERIFY(WriteFile(Path(QStringLiteral("b.txt")), data));
    // A private folder either way: as XDG_RUNTIME_DIR, or as the temporary folder that Qt makes
    // the user's runtime folder in when XDG_RUNTIME_DIR is unset.
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":71"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-8"));
    environment.insert(QStringLiteral("XDG_SESSION_ID"), QStringLiteral("c8"));
    if (runtimeFolder) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    } else {
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), folder.path());
    }
    // Qt names its folder after the user: runtime-NAME.
    const auto socketCount = [&] {
        QDir sockets(folder.path());
        if (!runtimeFolder) {
            const QStringList made = sockets.entryList({QStringLiteral("runtime-*")}, QDir::Dirs);
            if (made.size() != 1) return qsizetype{0};
            sockets.cd(made.front());
        }
        return sockets.entryList(QDir::System).size();
    };

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(ZWINGEL_PATH), QStringList{});
    QVERIFY(first.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return socketCount() == 1; }, 30000));

    if (!variable.isEmpty()) environment.insert(variable, second);
    QProcess other;
    other.setProcessEnvironment(environment);
    other.setWorkingDirectory(dir_->path());
    other.start(QStringLiteral(ZWINGEL_PATH), {QStringLiteral("b.txt")});
    QVERIFY(other.waitForStarted());
    const bool made =
        QTest::qWaitFor([&] { return Gunzip(Path(QStringLiteral("b.txt.gz"))) == data; }, 30000);
    // Handed over, the launch ends at once; with a window of its own it listens beside the first
    // (and its message waits for a person).
    const bool ended =
        other.state() == QProcess::NotRunning || other.waitForFinished(handedOver ? 30000 : 1000);
    const qsizetype count = socketCount();
    for (QProcess* program : {&first, &other}) {
        program->kill();
        program->waitForFinished();
    }
    QVERIFY(made);
    QCOMPARE(ended, handedOver);
    QCOMPARE(count, handedOver ? 1 : 2);
}

// Three files, the middle one damaged: the others are done, the one message names it with its
// reason and what was kept, under the warning icon.
void DesktopTest::damagedFileInTheMiddle() {
    const QByteArray data = MakeData(kSmallFile, 77);
    QVERIFY(WriteFile(Path(QStringLiteral("a.txt")), data));
    QVERIFY(Gzip(Path(QStringLiteral("b.txt.gz")), data));
    QByteArray gz = ReadFile(Path(QStringLiteral("b.txt.gz")));
    gz.truncate(gz.size() / 2);
    QVERIFY(WriteFile(Path(QStringLiteral("b.txt.gz")), gz));
    QVERIFY(WriteFile(Path(QStringLiteral("c.txt")), data));
    driver_->Expect(Note());
    form_->OpenFiles({Path("a.txt"), Path("b.txt.gz"), Path("c.txt")});
    QVERIFY(WaitForMessages(1));
    QCOMPARE(messages_[0].icon, QMessageBox::Warning);
    QCOMPARE(
        messages_[0].text,
        QString::fromUtf8("2 von 3 Dateien erledigt.\nKomprimiert: 2\nFehlgeschlagen: 1\n\n"
                          "b.txt.gz (in %1): fehlgeschlagen. Die GZIP-Datei ist unvollständig: "
                          "sie endet zu früh. Der bis zum Ende der Datei entpackte Teil liegt "
                          "in %1/b (beschädigt).txt; er ist ungeprüft.")
            .arg(dir_->path()));
    QCOMPARE(Gunzip(Path(QStringLiteral("a.txt.gz"))), data);
    QCOMPARE(Gunzip(Path(QStringLiteral("c.txt.gz"))), data);
    QVERIFY(data.startsWith(ReadFile(Path(QString::fromUtf8("b (beschädigt).txt")))));
    QVERIFY(!QFile::exists(Path(QStringLiteral("b.txt"))));
}

// With more files to come, the existing-output question offers its answer for all of them; once
// ticked, it is not asked again, and the summary names every file written under another name.
void DesktopTest::answerForAllFurtherFiles() {
    const QByteArray data = MakeData(kSmallFile, 78);
    QStringList files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        files << Path(QLatin1String(name));
        QVERIFY(WriteFile(files.back(), data));
        QVERIFY(WriteFile(files.back() + QStringLiteral(".gz"), "alt"));
    }
    driver_->Expect([](QWidget* modal) {
        auto* forAll = modal->findChild<QCheckBox*>(QStringLiteral("ForAll"));
        auto* keepBoth = modal->findChild<QPushButton*>(QStringLiteral("KeepBoth"));
        if (forAll == nullptr || keepBoth == nullptr) {
            modal->close();
            return;
        }
        forAll->setChecked(true);
        keepBoth->click();
    });
    driver_->Expect(Note());
    form_->OpenFiles(files);
    QVERIFY(WaitForMessages(1));
    QCOMPARE(messages_[0].text,
             QStringLiteral("3 von 3 Dateien erledigt.\nKomprimiert: 3\n\n%1: gespeichert als "
                            "a.txt (1).gz\n%2: gespeichert als b.txt (1).gz\n%3: gespeichert als "
                            "c.txt (1).gz")
                 .arg(Listed(files[0]), Listed(files[1]), Listed(files[2])));
    for (const QString& file : files) {
        QCOMPARE(ReadFile(file + QStringLiteral(".gz")), QByteArray("alt"));
        QCOMPARE(Gunzip(file + QStringLiteral(" (1).gz")), data);
    }
}

// Started for files, the window closes by itself once they are done and the message was seen.
void DesktopTest::startedWithFilesClosesWhenDone() {
    QVERIFY(WriteFile(Path(QStringLiteral("a.txt")), MakeData(kSmallFile, 79)));
    // Set before the files are handed over, so it already holds when the batch ends.
    form_->SetCloseWhenDone(true);
    driver_->Expect(Note());
    QCOMPARE(RunEventLoop([&] { form_->OpenFiles({Path(QStringLiteral("a.txt"))}); }), 0);
    QCOMPARE(messages_.size(), std::size_t{1});
    // The visibility stored with the message shows that the window was still open while the
    // message was up; the next check shows that it closed afterwards.
    QVERIFY(messages_[0].windowVisible);
    QVERIFY(!form_->isVisible());
}

// Files that arrive while a batch's message is up (from a second launch, say) wait for it and
// then make a batch of their own, with a message of their own.
void DesktopTest::filesHandedOverDuringTheMessageBeginTheNextBatch() {
    const QByteArray data = MakeData(kSmallFile, 80);
    QVERIFY(WriteFile(Path(QStringLiteral("a.txt")), data));
    QVERIFY(WriteFile(Path(QStringLiteral("b.txt")), data));
    driver_->Expect([this](QWidget* modal) {
        // Called from inside the message box of a.txt, before that box is answered, so b.txt
        // arrives while the first batch is not yet closed.
        form_->OpenFiles({Path(QStringLiteral("b.txt"))});
        // Time for the queue to be taken up, if it wrongly were, under this message.
        QTimer::singleShot(100, modal, [this, modal] { Note()(modal); });
    });
    driver_->Expect(Note());
    form_->OpenFiles({Path(QStringLiteral("a.txt"))});
    QVERIFY(WaitForMessages(2));
    // Both texts have the single-file form. Had b.txt joined the first batch, there would be one
    // summary with "2 von 2" in place of two messages.
    QCOMPARE(
        messages_[0].text,
        QStringLiteral("Datei %1 erfolgreich komprimiert.").arg(Path(QStringLiteral("a.txt"))));
    QCOMPARE(
        messages_[1].text,
        QStringLiteral("Datei %1 erfolgreich komprimiert.").arg(Path(QStringLiteral("b.txt"))));
    QCOMPARE(Gunzip(Path(QStringLiteral("b.txt.gz"))), data);
}

// Generates main() with an application object, which the window needs. The .moc file has to be
// included here because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(DesktopTest)
#include "tst_mainform_desktop.moc"
