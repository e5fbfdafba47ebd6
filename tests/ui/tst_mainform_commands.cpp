// The two commands as a user runs them: a click, the real file dialog, the real command on a real
// file, the outcome message; cancelling; a file picked while another runs; and closing the window
// while work runs.
#include <QComboBox>
#include <QHeaderView>
#include <QListView>
#include <QTreeView>

#include "command_fixture.hpp"

using namespace ui_test;

namespace {

// What lies on disk before the command starts: a plain source, a plain source with a folder where
// the output should go, a good gzip file, or one with a wrong checksum.
enum class Setup { Plain, OutputIsFolder, Gzipped, CorruptGzip };
// The ways to ask the window to close; RequestClose turns each into the matching input.
enum class CloseBy { Button, WindowFrame, Accelerator };

}  // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(CloseBy)
Q_DECLARE_METATYPE(QMessageBox::Icon)

class CommandTest : public QObject, public CommandFixture {
    Q_OBJECT

  private slots:
    // Several tests here close dialogs or the window itself; Qt's own quitting on the last closed
    // window would get mixed up with what they check.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init();
    void cleanup();

    void outcome_data();
    void outcome();
    void cancel_data();
    void cancel();
    void filters_data();
    void filters();
    void offersLastPath_data();
    void offersLastPath();
    void keepsFolderAcrossLaunches();
    void dialogColumnsFit();
    void severalFilesInTheirOrder();
    void pickWhileAFileRuns();
    void closeWhenIdle_data();
    void closeWhenIdle();
    void closeDuringCommand_data();
    void closeDuringCommand();

  private:
    void RequestClose(CloseBy how);
};

// Runs before every data row, so no row sees files or messages from the one before.
void CommandTest::init() {
    SetUpWindow();
}

void CommandTest::cleanup() {
    TearDownWindow();
}

// Sends the same input a user would cause instead of calling close() on the form, so the handling
// of each way is tested too.
void CommandTest::RequestClose(CloseBy how) {
    switch (how) {
        case CloseBy::Button:
            Click(QStringLiteral("BitBtnClose"));
            break;
        case CloseBy::WindowFrame: {
            // What the window manager's close button delivers.
            QCloseEvent event;
            // The event goes to the QWindow behind the form, where the platform would deliver it,
            // and reaches the widget from there.
            QApplication::sendEvent(form_->windowHandle(), &event);
            break;
        }
        case CloseBy::Accelerator:
            // Alt+E depends on the German button text; in English the button reads "&Quit" and has
            // another letter.
            QTest::keyClick(form_, Qt::Key_E, Qt::AltModifier);
            break;
    }
}

void CommandTest::outcome_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("succeeds");
    // %1 stands for the full source path. The row with damaged data also uses %2 for the scratch
    // folder, where the unpacked data is kept.
    QTest::addColumn<QString>("text");

    const QString packed = QStringLiteral("Datei %1 erfolgreich komprimiert.");
    const QString notPacked = QStringLiteral("Datei %1 konnte nicht komprimiert werden.");
    const QString unpacked = QStringLiteral("Datei %1 erfolgreich dekomprimiert.");
    const QString notUnpacked = QStringLiteral("Datei %1 konnte nicht dekomprimiert werden.");

    QTest::newRow("compress") << "BitBtnNew"
                              << "daten.bin" << Setup::Plain << true << packed;
    // Shown as it is: neither markup nor a broken encoding.
    QTest::newRow("compress, umlaut and markup in the name")
        << "BitBtnNew" << QString::fromUtf8("Größe <b>fett") << Setup::Plain << true << packed;
    // The window asks about the folder in the way; replacing it cannot work.
    QTest::newRow("compress fails")
        << "BitBtnNew"
        << "daten.bin" << Setup::OutputIsFolder << false
        << notPacked + QStringLiteral("\nEine Datei dieses Namens gibt es schon: %1.gz");
    // The name ends in .bin.gz, so the output must be daten.bin, which the test reads back under
    // that name.
    QTest::newRow("decompress") << "BitBtnOpen"
                                << "daten.bin.gz" << Setup::Gzipped << true << unpacked;
    QTest::newRow("decompress fails")
        << "BitBtnOpen"
        << "daten.bin.gz" << Setup::CorruptGzip << false
        << notUnpacked + QString::fromUtf8(
                             "\nDie Daten sind beschädigt: die Prüfsumme (CRC-32) "
                             "stimmt nicht. Das Entpackte liegt in %2/daten (beschädigt).bin, "
                             "ist aber ab einer unbekannten Stelle falsch.");
}

void CommandTest::outcome() {
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(Setup, setup);
    QFETCH(bool, succeeds);
    QFETCH(QString, text);

    const QByteArray data = MakeData(kLargeFile, 7);
    const QString source = Path(name);
    switch (setup) {
        case Setup::Plain:
            QVERIFY(WriteFile(source, data));
            break;
        case Setup::OutputIsFolder:
            QVERIFY(WriteFile(source, data));
            QVERIFY(QDir().mkdir(source + QStringLiteral(".gz")));
            break;
        case Setup::Gzipped:
            QVERIFY(Gzip(source, data));
            break;
        case Setup::CorruptGzip: {
            QVERIFY(Gzip(source, data));
            QByteArray gz = ReadFile(source);
            gz[gz.size() - 8] = char(gz[gz.size() - 8] ^ 0x55);  // the stored CRC-32
            QVERIFY(WriteFile(source, gz));
            break;
        }
    }

    driver_->Expect(Choose(source));
    if (setup == Setup::OutputIsFolder) driver_->Expect(Answer(QStringLiteral("Replace")));
    driver_->Expect(Note());
    Click(button);

    QCOMPARE(messages_.size(), std::size_t{1});
    const Message& message = messages_.front();
    QCOMPARE(message.title, QStringLiteral("Zwingel"));
    QCOMPARE(message.text, text.contains(QLatin1String("%2")) ? text.arg(source, dir_->path())
                                                              : text.arg(source));
    QCOMPARE(message.icon, succeeds ? QMessageBox::Information : QMessageBox::Critical);
    QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(message.buttonCount, 1);
    QCOMPARE(message.format, Qt::PlainText);

    const bool packing = button == QLatin1String("BitBtnNew");
    // The status line does not go on naming a file that is done, and says what became of it; the
    // bar counts only work done.
    QVERIFY2(Status()->text().startsWith(succeeds ? QStringLiteral("Fertig: 1 Datei in ")
                                                  : QStringLiteral("Fertig: 0 von 1 Datei, 1 "
                                                                   "fehlgeschlagen, in ")),
             qPrintable(Status()->text()));
    if (!succeeds) {
        QCOMPARE(Bar()->value(), 0);
        return;
    }
    QVERIFY(Bar()->maximum() > 1);
    QCOMPARE(Bar()->value(), Bar()->maximum());
    if (packing) {
        QCOMPARE(Bar()->maximum(), int(data.size() + commands::Batch::kFileWeight));
        const QString gz = source + QStringLiteral(".gz");
        QCOMPARE(Gunzip(gz), data);
        QCOMPARE(StoredName(ReadFile(gz)), QFile::encodeName(name));
    } else {
        QCOMPARE(ReadFile(Path(QStringLiteral("daten.bin"))), data);
    }
}

void CommandTest::cancel_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("compress") << "BitBtnNew";
    QTest::newRow("decompress") << "BitBtnOpen";
}

void CommandTest::cancel() {
    QFETCH(QString, button);
    // The folder holds one file that could be chosen, so an empty result comes from the rejected
    // dialog and not from a lack of files.
    QVERIFY(Gzip(Path(QStringLiteral("daten.gz")), MakeData(kSmallFile, 3)));
    // Kept to show that opening and rejecting the dialog leaves the status line as it was.
    const QString status = Status()->text();

    driver_->Expect(Reject());
    Click(button);

    QVERIFY(messages_.empty());
    QCOMPARE(Status()->text(), status);
    QCOMPARE(Entries(), QStringList{QStringLiteral("daten.gz")});
}

void CommandTest::filters_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("compress: every file")
        << "BitBtnNew"
        << "Dateien komprimieren"
        << "Alle Dateien (*.*)"
        << QStringList{"LIESMICH", "bild.png", "daten.gz", "logo.svgz", "proj.tgz"};
    // gzip's own suffixes, not only .gz.
    QTest::newRow("decompress: gzip files")
        << "BitBtnOpen"
        << "GZIP-Dateien dekomprimieren"
        << QString::fromUtf8("GZIP-Dateien (*.gz, *.tgz, *.svgz, …)")
        << QStringList{"daten.gz", "logo.svgz", "proj.tgz"};
}

// What the dialog offers: its own title, German texts, its file-type text, and the files it
// lists; Qt's widget dialog, as the tests' variable asks.
void CommandTest::filters() {
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QStringList, listed);
    for (const char* name : {"LIESMICH", "bild.png", "daten.gz", "logo.svgz", "proj.tgz"}) {
        QVERIFY(WriteFile(Path(QLatin1String(name)), "x"));
    }

    QString shownFilter;
    QStringList shownFiles;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool widgetDialog = false;
    QStringList texts;
    driver_->Expect([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            modal->close();
            return;
        }
        mode = dialog->fileMode();
        widgetDialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        texts << dialog->windowTitle() << buttons->button(QDialogButtonBox::Open)->text()
              << buttons->button(QDialogButtonBox::Cancel)->text();
        shownFilter = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
        dialog->setDirectory(dir_->path());
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        const auto listedNow = [&] {
            QStringList names;
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                const QModelIndex index = view->model()->index(row, 0, root);
                if (view->model()->flags(index) & Qt::ItemIsEnabled)
                    names << index.data().toString();
            }
            names.sort();
            return names;
        };
        // The folder is read in the background; give it a moment to list everything.
        (void)QTest::qWaitFor([&] { return listedNow() == listed; }, 3000);
        shownFiles = listedNow();
        dialog->reject();
    });
    Click(button);

    QCOMPARE(mode, QFileDialog::ExistingFiles);
    QVERIFY(widgetDialog);
    QCOMPARE(texts,
             (QStringList{title, QString::fromUtf8("Ö&ffnen"), QStringLiteral("Abbrechen")}));
    QCOMPARE(shownFilter, filter);
    QCOMPARE(shownFiles, listed);
    QVERIFY(messages_.empty());
}

// The dialog opens in the folder used last, with the file chosen last where its filter shows
// that file: a name the decompress dialog does not list is never offered there.
void CommandTest::offersLastPath_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("firstButton");
    QTest::addColumn<QString>("nextButton");
    // The name expected in the input field; empty where the second dialog's filter would hide the
    // file chosen before.
    QTest::addColumn<QString>("offered");
    QTest::newRow("compressed, then compress") << "bericht.txt"
                                               << "BitBtnNew"
                                               << "BitBtnNew"
                                               << "bericht.txt";
    // bericht.txt does not match *.gz, so only the folder is carried over to the decompress
    // dialog.
    QTest::newRow("compressed, then decompress") << "bericht.txt"
                                                 << "BitBtnNew"
                                                 << "BitBtnOpen" << QString();
    QTest::newRow("decompressed, then decompress") << "daten.gz"
                                                   << "BitBtnOpen"
                                                   << "BitBtnOpen"
                                                   << "daten.gz";
    // The compress dialog lists every file, so it may offer even a gzip file.
    QTest::newRow("decompressed, then compress") << "daten.gz"
                                                 << "BitBtnOpen"
                                                 << "BitBtnNew"
                                                 << "daten.gz";
}

void CommandTest::offersLastPath() {
    QFETCH(QString, chosen);
    QFETCH(QString, firstButton);
    QFETCH(QString, nextButton);
    QFETCH(QString, offered);
    // A subfolder, so that the dialog can only open there by remembering the last choice.
    QVERIFY(QDir().mkpath(Path(QStringLiteral("unter"))));
    const QString source = Path(QStringLiteral("unter/") + chosen);
    QVERIFY(chosen.endsWith(QLatin1String(".gz")) ? Gzip(source, MakeData(kSmallFile, 5))
                                                  : WriteFile(source, MakeData(kSmallFile, 5)));
    // The first command runs to its end just to make the window remember a path; the dialog opened
    // after it is the one being tested.
    driver_->Expect(Choose(source));
    driver_->Expect(Note());
    Click(firstButton);
    QCOMPARE(messages_.size(), std::size_t{1});

    QString offeredName, offeredFolder;
    // Only reads what the dialog offers and closes it without choosing. If the window is no file
    // dialog, both strings stay empty and the folder comparison fails.
    driver_->Expect([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            offeredName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            offeredFolder = dialog->directory().absolutePath();
        }
        modal->close();
    });
    Click(nextButton);

    QCOMPARE(offeredName, offered);
    QCOMPARE(offeredFolder, QDir(Path(QStringLiteral("unter"))).absolutePath());
}

// The folder of the file chosen last is where both dialogs of the next launch start (kept with the
// choices, in this test's scratch settings); a kept folder that is gone is not offered.
void CommandTest::keepsFolderAcrossLaunches() {
    QVERIFY(QDir().mkpath(Path(QStringLiteral("unter"))));
    const QString source = Path(QStringLiteral("unter/bericht.txt"));
    QVERIFY(WriteFile(source, MakeData(kSmallFile, 6)));
    driver_->Expect(Choose(source));
    driver_->Expect(Note());
    Click(QStringLiteral("BitBtnNew"));
    QCOMPARE(messages_.size(), std::size_t{1});

    const auto offered = [this](const QString& button) {
        QString folder;
        driver_->Expect([&folder](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                folder = dialog->directory().absolutePath();
            modal->close();
        });
        Click(button);
        return folder;
    };
    // The next launch: a new window that knows nothing but the kept settings.
    delete form_;
    form_ = new TGZIPForm;
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    const QString unter = QDir(Path(QStringLiteral("unter"))).absolutePath();
    QCOMPARE(offered(QStringLiteral("BitBtnNew")), unter);
    delete form_;
    form_ = new TGZIPForm;
    QCOMPARE(offered(QStringLiteral("BitBtnOpen")), unter);

    QVERIFY(QDir(unter).removeRecursively());
    delete form_;
    form_ = new TGZIPForm;
    QVERIFY(offered(QStringLiteral("BitBtnNew")) != unter);
}

// Qt's own dialog shows each file's size, type and date whole ("10,50 KiB", not "10,…KiB").
void CommandTest::dialogColumnsFit() {
    QVERIFY(WriteFile(Path(QStringLiteral("bericht-2026.txt")), MakeData(10752, 7)));
    QVERIFY(WriteFile(Path(QStringLiteral("notiz.txt")), MakeData(123, 8)));
    QVERIFY(WriteFile(Path(QStringLiteral("fotos.tar")), MakeData(3500000, 9)));
    QStringList cut;
    driver_->Expect([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* details =
            dialog == nullptr ? nullptr : dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (details == nullptr) {
            cut << QStringLiteral("no detail view");
            modal->close();
            return;
        }
        dialog->setDirectory(dir_->path());
        QAbstractItemModel* model = details->model();
        if (!QTest::qWaitFor([&] { return model->rowCount(details->rootIndex()) == 3; }, 5000)) {
            cut << QStringLiteral("the folder's three files were not listed");
            modal->close();
            return;
        }
        QTest::qWait(100);
        for (int row = 0; row < model->rowCount(details->rootIndex()); ++row) {
            for (int column = 1; column <= 3; ++column) {
                const QModelIndex index = model->index(row, column, details->rootIndex());
                const QString text = index.data().toString();
                const int needed = details->fontMetrics().horizontalAdvance(text);
                if (details->header()->sectionSize(column) < needed) cut << text;
            }
        }
        modal->close();
    });
    Click(QStringLiteral("BitBtnNew"));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
}

// Several files picked at once run in the order the dialog gives them, as one batch: three files
// that are no gzip files are each named in the summary, in that order.
void CommandTest::severalFilesInTheirOrder() {
    for (const char* name : {"c.gz", "a.gz", "b.gz"})
        QVERIFY(WriteFile(Path(QLatin1String(name)), "kein gzip"));
    QStringList picked;
    driver_->Expect([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            modal->close();
            return;
        }
        dialog->setDirectory(dir_->path());
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"c.gz\" \"a.gz\" \"b.gz\""));
        // The dialog's own order as it is accepted (the typed one here; its list may sort
        // the names later, once the folder is read).
        connect(dialog, &QFileDialog::filesSelected, this,
                [&picked](const QStringList& files) { picked = files; });
        dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
            ->button(QDialogButtonBox::Open)
            ->click();
    });
    driver_->Expect(Note());
    Click(QStringLiteral("BitBtnOpen"));
    QCOMPARE(messages_.size(), std::size_t{1});
    QCOMPARE(picked.size(), 3);
    QString expected = QStringLiteral("0 von 3 Dateien erledigt.\nFehlgeschlagen: 3\n");
    for (const QString& path : picked)
        expected += QStringLiteral("\n%1: fehlgeschlagen. Die Datei ist keine GZIP-Datei.")
                        .arg(Listed(path));
    QCOMPARE(messages_[0].text, expected);
}

// A click while a file runs opens the dialog without stopping it: the running file's bar goes on
// moving while the dialog is open, the picked file runs after it, and one message covers both.
void CommandTest::pickWhileAFileRuns() {
    // The first file is large so that there is time to open a second dialog while it runs; the
    // second needs no such time.
    const QByteArray big = MakeData(kLargeFile, 11);
    const QByteArray small = MakeData(kSmallFile, 12);
    const QString outer = Path(QStringLiteral("gross.bin"));
    const QString inner = Path(QStringLiteral("klein.gz"));
    QVERIFY(WriteFile(outer, big));
    QVERIFY(Gzip(inner, small));

    int barAtOpen = -1;
    bool movedWhileOpen = false;
    bool outerWholeWhenInnerBegan = false;
    QTimer watch;
    driver_->Expect(Choose(outer));
    // Waits until the bar is above 0, so the click falls into running work and not into its
    // preparation.
    driver_->When([&] { return StatusIs(outer, "komprimiert") && Bar()->value() > 0; },
                  [&] { Click(QStringLiteral("BitBtnOpen")); });
    // Answers the second file dialog. It returns at once and leaves the choice to the timer, so
    // that the event loop under the dialog can go on.
    driver_->Expect([&](QWidget* modal) {
        // Chosen only once the running file has moved on under the open dialog; a dialog that
        // held it would never get an answer and the test would time out.
        barAtOpen = Bar()->value();
        // The dialog is the context object, so the connection ends with it. The pointer is
        // captured by value because the parameter is gone when the timer fires.
        QObject::connect(&watch, &QTimer::timeout, modal, [&, modal] {
            if (Bar()->value() <= barAtOpen) return;
            // Stopped before choosing, so a further tick cannot answer the same dialog twice.
            watch.stop();
            movedWhileOpen = true;
            Choose(inner)(modal);
        });
        watch.start(1);
    });
    // When the status line first names the second file, the first output must already unpack to
    // the full data, which shows that the two did not overlap.
    driver_->When([&] { return Status()->text().contains(inner); },
                  [&] { outerWholeWhenInnerBegan = Gunzip(outer + QStringLiteral(".gz")) == big; });
    driver_->Expect(Note());
    Click(QStringLiteral("BitBtnNew"));
    // The work may outlast the click, so the test waits up to 30 seconds for the summary.
    QVERIFY(QTest::qWaitFor([&] { return !messages_.empty(); }, 30000));

    // Both triggers must have fired; otherwise the flags checked next would tell nothing.
    QCOMPARE(driver_->pendingTriggers(), 0);
    QVERIFY(movedWhileOpen);
    QVERIFY(outerWholeWhenInnerBegan);
    QCOMPARE(messages_.size(), std::size_t{1});
    // One file in each direction, counted together in a single summary instead of two messages.
    QCOMPARE(messages_[0].text,
             QStringLiteral("2 von 2 Dateien erledigt.\nKomprimiert: 1\nDekomprimiert: 1"));
    QCOMPARE(ReadFile(Path(QStringLiteral("klein"))), small);
    QCOMPARE(Gunzip(outer + QStringLiteral(".gz")), big);
    QVERIFY(form_->isVisible());
}

void CommandTest::closeWhenIdle_data() {
    QTest::addColumn<CloseBy>("how");
    QTest::newRow("quit button") << CloseBy::Button;
    QTest::newRow("window frame") << CloseBy::WindowFrame;
    QTest::newRow("Alt+E") << CloseBy::Accelerator;
}

void CommandTest::closeWhenIdle() {
    QFETCH(CloseBy, how);
    // The request is made inside a running event loop, and 0 is the exit code of a normal quit. A
    // request that was ignored would not end the loop this way.
    QCOMPARE(RunEventLoop([&] { RequestClose(how); }), 0);
    QVERIFY(!form_->isVisible());
}

void CommandTest::closeDuringCommand_data() {
    QTest::addColumn<CloseBy>("how");
    // Object name of the button to press in the question; the test derives from it which outcome
    // to expect.
    QTest::addColumn<QString>("answer");
    QTest::newRow("quit button, stop") << CloseBy::Button << "StopAndQuit";
    QTest::newRow("window frame, stop") << CloseBy::WindowFrame << "StopAndQuit";
    QTest::newRow("quit button, go on") << CloseBy::Button << "GoOn";
}

// A close while work runs asks first and the file goes on meanwhile. Stopping leaves nothing of
// the running file and closes the window without a further message; going on finishes the work
// and keeps the window.
void CommandTest::closeDuringCommand() {
    QFETCH(CloseBy, how);
    QFETCH(QString, answer);
    const bool stop = answer == QLatin1String("StopAndQuit");
    // Large enough that the file is still being packed when the close request and its question
    // come.
    const QByteArray big = MakeData(kLargeFile, 21);
    const QString outer = Path(QStringLiteral("gross.bin"));
    QVERIFY(WriteFile(outer, big));

    bool openAfterClose = false;
    QString question;
    driver_->Expect(Choose(outer));
    // The close request is made only once the bar shows progress, so there is a half-written
    // output to clean up or to finish.
    driver_->When([&] { return StatusIs(outer, "komprimiert") && Bar()->value() > 0; },
                  [&] {
                      RequestClose(how);
                      // Read straight after the request: asking to close must not hide the window
                      // before the question has been answered.
                      openAfterClose = form_->isVisible();
                  });
    driver_->Expect(Answer(answer, &question));
    // Stopping closes the window without a message, so an answer is queued only for going on.
    if (!stop) driver_->Expect(Note());
    if (stop) {
        // Stopping has to end the application, so the click runs inside an event loop whose exit
        // code can be checked.
        QCOMPARE(RunEventLoop([&] { Click(QStringLiteral("BitBtnNew")); }), 0);
        QVERIFY(!form_->isVisible());
        QVERIFY(messages_.empty());
        // Only the source may remain; a gross.bin.gz or a temporary file would be a remnant of the
        // stopped command.
        QCOMPARE(Entries(), QStringList{QStringLiteral("gross.bin")});
    } else {
        Click(QStringLiteral("BitBtnNew"));
        QVERIFY(QTest::qWaitFor([&] { return !messages_.empty(); }, 30000));
        QVERIFY(form_->isVisible());
        QCOMPARE(messages_.back().text,
                 QStringLiteral("Datei %1 erfolgreich komprimiert.").arg(outer));
        // Unpacking to the full data shows that the question in between did not harm the running
        // file.
        QCOMPARE(Gunzip(outer + QStringLiteral(".gz")), big);
    }
    // Without this check, a file that finished before the close request could look like a normal
    // "go on".
    QCOMPARE(driver_->pendingTriggers(), 0);
    QVERIFY(openAfterClose);
    QVERIFY2(question.startsWith(QString::fromUtf8("Zwingel arbeitet noch.")),
             qPrintable(question));
}

QTEST_MAIN(CommandTest)
#include "tst_mainform_commands.moc"
