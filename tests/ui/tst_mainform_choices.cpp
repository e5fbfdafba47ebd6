// What the window tells and asks: the reason a command failed, the question before it writes over
// or beside an existing file, cancelling a running command, and the window in English.
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>

#include <QLocale>

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSizeGrip>

#include "command_fixture.hpp"
#include "ui/SummaryBox.hpp"
#include "ui/Translations.hpp"

using namespace ui_test;

namespace {

// The data tables carry these enums through addColumn and QFETCH, so a new enum used as a column
// also needs a Q_DECLARE_METATYPE below.
enum class Direction { Compress, Decompress };
// The first three name the button pressed in the question. ReplaceFailsHalfWay presses Replace as
// well, but the test has arranged for the command to fail after it has begun.
enum class Reply { Replace, KeepBoth, Cancel, ReplaceFailsHalfWay };
// Stands for the progress value at which cancelCommand presses: the first one above 0, the first
// at or past half the maximum, or the maximum itself.
enum class Moment { FirstBlock, MiddleBlock, LastBlock };
// LengthMismatch and CutShort begin as a good gzip file that is then damaged; InUse and DiskFull
// leave the source whole and change the conditions around it.
enum class Failure { NotGzip, LengthMismatch, CutShort, OutputExists, InUse, DiskFull };

// While alive, a file may not grow past `bytes`: writes beyond fail with EFBIG, as on a full disk.
class FileSizeLimit {
  public:
    // The limit holds for the whole process, not for one file, so an object of this class should
    // live only as long as the command under test writes.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // Must come before the limit is lowered: by default SIGXFSZ ends the process. Ignored, it
        // leaves the write to return an error that the command can report.
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit changes. The hard limit is copied from the old values, because a
        // process without privileges could not raise it again in the destructor.
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse order: the limit is lifted while the signal is still ignored, so no write
    // in between can end the test program.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

// A cancel is the user's decision: told as what happened, not as a failure.
const QString kStoppedPack =
    QString::fromUtf8("Das Komprimieren von %1 wurde abgebrochen. Es wurde nichts zurückgelassen.");
const QString kStoppedUnpack = QString::fromUtf8(
    "Das Dekomprimieren von %1 wurde abgebrochen. Es wurde nichts zurückgelassen.");

}  // namespace

// The macro specialises a Qt template, so it has to stand outside the anonymous namespace although
// the enums live inside it.
Q_DECLARE_METATYPE(Direction)
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(Failure)

class ChoiceTest : public QObject, public CommandFixture {
    Q_OBJECT

  private slots:
    // Windows and dialogs close in the middle of tests; with Qt's default, closing the last
    // visible one would ask the application to quit.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // QtTest calls init() and cleanup() around every data row, not just once for a test function.
    void init() { SetUpWindow(); }
    void cleanup() {
        // english() leaves the English texts installed, while the other tests compare German ones.
        // Restoring them here works even when a failed check has returned early from the test.
        InstallTranslations(QLocale(QLocale::German));
        TearDownWindow();
    }

    void failureReasons_data();
    void failureReasons();
    void existing_data();
    void existing();
    void cancelCommand_data();
    void cancelCommand();
    void cancelStopsTheRestOfTheQueue();
    void english();
    void longSummary_data();
    void longSummary();
    void namesStayWhole();

  private:
    // First line of the message for a command that did not finish, used both for failures and for
    // cancelling. Compress with /tmp/t/daten.bin gives "Datei /tmp/t/daten.bin konnte nicht
    // komprimiert werden."
    QString FirstLine(Direction direction, const QString& path) const {
        return (direction == Direction::Compress
                    ? QStringLiteral("Datei %1 konnte nicht komprimiert werden.")
                    : QStringLiteral("Datei %1 konnte nicht dekomprimiert werden."))
            .arg(path);
    }
    // Gives the object name that Click looks for, so one test body can serve both directions.
    QString ButtonOf(Direction direction) const {
        return direction == Direction::Compress ? QStringLiteral("BitBtnNew")
                                                : QStringLiteral("BitBtnOpen");
    }
};

void ChoiceTest::failureReasons_data() {
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<Failure>("failure");
    // The text expected after the line break. QtTest builds all rows before init() runs for the
    // first one, so the folder is filled in by the test itself.
    QTest::addColumn<QString>("reason");  // %1: the scratch folder

    // Ending for data that was unpacked to its end but failed the check there. The mark goes
    // before the last suffix: daten.bin.gz gives daten (beschädigt).bin.
    const QString wrong = QString::fromUtf8(
        " Das Entpackte liegt in %1/daten (beschädigt).bin, ist aber ab einer unbekannten Stelle "
        "falsch.");
    // Ending for a source that stops early: there is only a first part, and nothing was left to
    // check it against.
    const QString prefix = QString::fromUtf8(
        " Der bis zum Ende der Datei entpackte Teil liegt in %1/daten (beschädigt).bin; er ist "
        "ungeprüft.");
    QTest::newRow("no gzip file") << Direction::Decompress << Failure::NotGzip
                                  << QStringLiteral("Die Datei ist keine GZIP-Datei.");
    QTest::newRow("length does not match")
        << Direction::Decompress << Failure::LengthMismatch
        << QString::fromUtf8("Die Daten sind beschädigt: die gespeicherte Länge stimmt nicht.") +
               wrong;
    QTest::newRow("cut short") << Direction::Decompress << Failure::CutShort
                               << QString::fromUtf8(
                                      "Die GZIP-Datei ist unvollständig: sie endet zu früh.") +
                                      prefix;
    QTest::newRow("in use") << Direction::Compress << Failure::InUse
                            << QString::fromUtf8(
                                   "Die Datei wird von einem anderen Programm benutzt. Bitte das "
                                   "andere Programm beenden und es noch einmal versuchen.");
    QTest::newRow("disk full") << Direction::Compress << Failure::DiskFull
                               << QString::fromUtf8(
                                      "Der Datenträger ist voll. Es wurde nichts zurückgelassen; "
                                      "bitte Platz schaffen und es noch einmal versuchen.");
}

// Each failure keeps its first line and adds one that says why. (An existing output the user
// chose not to touch is no failure; see existing.)
void ChoiceTest::failureReasons() {
    QFETCH(Direction, direction);
    QFETCH(Failure, failure);
    QFETCH(QString, reason);

    const QByteArray data = MakeData(kLargeFile, 31);
    const QString source = Path(direction == Direction::Compress ? QStringLiteral("daten.bin")
                                                                 : QStringLiteral("daten.bin.gz"));
    if (direction == Direction::Compress) {
        QVERIFY(WriteFile(source, data));
    } else if (failure == Failure::NotGzip) {
        // The text does not begin with the two bytes that mark a gzip file, so the command has to
        // refuse it by its content, although the name ends in .gz.
        QVERIFY(WriteFile(source, "Das ist nur Text."));
    } else {
        QVERIFY(Gzip(source, data));
        QByteArray gz = ReadFile(source);
        // A gzip file ends with the unpacked length in four bytes, lowest byte first. Flipping the
        // lowest bit of the last byte shifts that length by 16777216 (2 to the power of 24), while
        // the CRC-32 before it still matches.
        if (failure == Failure::LengthMismatch) gz[gz.size() - 1] = char(gz[gz.size() - 1] ^ 1);
        // Half the file keeps the header and the start of the packed data but loses the end,
        // including checksum and length.
        if (failure == Failure::CutShort) gz.truncate(gz.size() / 2);
        QVERIFY(WriteFile(source, gz));
    }
    int held = -1;
    if (failure == Failure::InUse) {
        // An flock lock belongs to the open file, not to the process. This separate descriptor
        // therefore conflicts with a lock the command asks for, even though both run in the same
        // program.
        held = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
        // LOCK_NB makes the call fail at once instead of hanging the test if the lock cannot be
        // had.
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
    }
    if (failure == Failure::OutputExists) {
        QVERIFY(WriteFile(Path(QStringLiteral("daten.bin")), "schon da"));
    }

    // The answers are queued before the click, in the order in which the dialogs will come up,
    // because the click itself sets off the dialogs.
    driver_->Expect(Choose(source));
    if (failure == Failure::OutputExists) driver_->Expect(Answer(QStringLiteral("Cancel")));
    driver_->Expect(Note());
    {
        // The block ends the limit right after the click, so that the checks and the test log can
        // write again. The source was written earlier and is not affected.
        std::unique_ptr<FileSizeLimit> limit;
        // The packed data must come out larger than 100000 bytes, or the command would succeed and
        // the row would fail; keep this in mind when changing kLargeFile or MakeData.
        if (failure == Failure::DiskFull) limit = std::make_unique<FileSizeLimit>(100000);
        Click(ButtonOf(direction));
    }
    // Closing the only descriptor also releases the lock.
    if (held >= 0) ::close(held);

    QCOMPARE(messages_.size(), std::size_t{1});
    // For reasons without %1, arg() returns the text unchanged, so all rows can share this line.
    QCOMPARE(messages_[0].text,
             FirstLine(direction, source) + QLatin1Char('\n') + reason.arg(dir_->path()));
    QCOMPARE(messages_[0].icon, QMessageBox::Critical);
    // In these two rows nothing may be left beside the source. The rows with damaged data are left
    // out because their unpacked part is kept on purpose.
    if (failure == Failure::DiskFull || failure == Failure::InUse) {
        QCOMPARE(Entries(), QStringList{QStringLiteral("daten.bin")});
        QCOMPARE(ReadFile(source), data);
    }
}

void ChoiceTest::existing_data() {
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<Reply>("answer");

    // Two directions with four answers each make eight rows, named for instance "decompress:
    // cancel".
    for (const Direction direction : {Direction::Compress, Direction::Decompress}) {
        const char* name = direction == Direction::Compress ? "compress" : "decompress";
        QTest::addRow("%s: replace", name) << direction << Reply::Replace;
        QTest::addRow("%s: keep both, (1) taken", name) << direction << Reply::KeepBoth;
        QTest::addRow("%s: cancel", name) << direction << Reply::Cancel;
        QTest::addRow("%s: replace fails half-way", name)
            << direction << Reply::ReplaceFailsHalfWay;
    }
}

// The question names the file and the name "keep both" would use; each answer does what it says,
// and a replacement that fails leaves the old file as it was.
void ChoiceTest::existing() {
    QFETCH(Direction, direction);
    QFETCH(Reply, answer);
    const bool compress = direction == Direction::Compress;
    const QByteArray data = MakeData(kLargeFile, 41);
    const QByteArray older = "die alte Datei";

    // The packed source is daten.gz and not daten.bin.gz, so the output has no suffix and the
    // number is simply appended: daten (1).
    const QString source =
        Path(compress ? QStringLiteral("daten.bin") : QStringLiteral("daten.gz"));
    const QString output =
        Path(compress ? QStringLiteral("daten.bin.gz") : QStringLiteral("daten"));
    // When compressing, the number goes before .gz, as in daten.bin (1).gz, so the file keeps its
    // gzip suffix.
    const QString first =
        Path(compress ? QStringLiteral("daten.bin (1).gz") : QStringLiteral("daten (1)"));
    const QString second =
        Path(compress ? QStringLiteral("daten.bin (2).gz") : QStringLiteral("daten (2)"));
    if (compress) {
        QVERIFY(WriteFile(source, data));
    } else {
        QVERIFY(Gzip(source, data));
        if (answer == Reply::ReplaceFailsHalfWay) {  // the stored length is checked at the end
            QByteArray gz = ReadFile(source);
            gz[gz.size() - 1] = char(gz[gz.size() - 1] ^ 1);
            QVERIFY(WriteFile(source, gz));
        }
    }
    // Read back from disk because in the decompress rows the source is the packed, perhaps damaged
    // file and not data.
    const QByteArray sourceBytes = ReadFile(source);
    QVERIFY(WriteFile(output, older));
    // With (1) taken as well, "keep both" has to go on to (2); the old content in both files shows
    // later that neither was touched.
    if (answer == Reply::KeepBoth) QVERIFY(WriteFile(first, older));

    // Replace and ReplaceFailsHalfWay both end up at the Replace button.
    const QString button = answer == Reply::KeepBoth ? QStringLiteral("KeepBoth")
                           : answer == Reply::Cancel ? QStringLiteral("Cancel")
                                                     : QStringLiteral("Replace");
    QString question;
    driver_->Expect(Choose(source));
    driver_->Expect(Answer(button, &question));
    driver_->Expect(Note());
    {
        std::unique_ptr<FileSizeLimit> limit;
        // Compressing has no damaged input to fail on, so a size limit stops the output at a
        // quarter of kLargeFile. This needs data that does not pack down to less than that.
        if (compress && answer == Reply::ReplaceFailsHalfWay)
            limit = std::make_unique<FileSizeLimit>(kLargeFile / 4);
        Click(ButtonOf(direction));
    }

    QVERIFY2(question.contains(output), qPrintable(question));
    // The question has to offer the first free name: (2) in the KeepBoth rows, where (1) exists,
    // and (1) in all others.
    const QString keepBothName = QFileInfo(answer == Reply::KeepBoth ? second : first).fileName();
    QVERIFY2(question.contains(keepBothName), qPrintable(question));
    QCOMPARE(messages_.size(), std::size_t{1});
    QCOMPARE(ReadFile(source), sourceBytes);
    // Tells whether a file holds the full result, by unpacking it when the command packed and by
    // comparing it directly when it unpacked.
    const auto made = [&](const QString& path) {
        return compress ? Gunzip(path) == data : ReadFile(path) == data;
    };
    switch (answer) {
        case Reply::Replace:
            QCOMPARE(messages_[0].icon, QMessageBox::Information);
            QVERIFY(made(output));
            // Source and output only; a third entry would be a leftover of the replacement.
            QCOMPARE(Entries().size(), 2);
            break;
        case Reply::KeepBoth:
            QCOMPARE(messages_[0].icon, QMessageBox::Information);
            // The message names the file that was written.
            QVERIFY2(messages_[0].text.contains(second), qPrintable(messages_[0].text));
            QCOMPARE(ReadFile(output), older);
            QCOMPARE(ReadFile(first), older);
            QVERIFY(made(second));
            // The source, the old output, the taken (1) and the new (2).
            QCOMPARE(Entries().size(), 4);
            break;
        case Reply::Cancel:
            // The user's own decision: no failure.
            QCOMPARE(messages_[0].icon, QMessageBox::Information);
            QCOMPARE(messages_[0].text,
                     QString::fromUtf8("Datei %1 wurde nicht %2: %3 gibt es schon und bleibt, wie "
                                       "sie ist.")
                         .arg(source, compress ? "komprimiert" : "dekomprimiert", output));
            QCOMPARE(ReadFile(output), older);
            QCOMPARE(Entries().size(), 2);
            break;
        case Reply::ReplaceFailsHalfWay:
            QCOMPARE(messages_[0].icon, QMessageBox::Critical);
            // Only the ending is compared, since the reason before it differs: a full disk when
            // compressing, a wrong length when decompressing.
            QVERIFY2(
                messages_[0].text.endsWith(
                    QString::fromUtf8(" Die vorhandene Datei %1 ist unverändert.").arg(output)),
                qPrintable(messages_[0].text));
            QCOMPARE(ReadFile(output), older);
            // No temporary file is left; damaged data is kept beside, under its own name.
            QCOMPARE(Entries().size(), compress ? 2 : 3);
            if (!compress) QVERIFY(QFile::exists(Path(QString::fromUtf8("daten (beschädigt)"))));
            break;
    }
}

void ChoiceTest::cancelCommand_data() {
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<Moment>("moment");
    // True presses Esc in the window instead of clicking the button; the middle rows use it.
    QTest::addColumn<bool>("escape");

    for (const Direction direction : {Direction::Compress, Direction::Decompress}) {
        const char* name = direction == Direction::Compress ? "compress" : "decompress";
        QTest::addRow("%s: first block", name) << direction << Moment::FirstBlock << false;
        QTest::addRow("%s: middle block, Esc", name) << direction << Moment::MiddleBlock << true;
        QTest::addRow("%s: last block", name) << direction << Moment::LastBlock << false;
    }
}

// The button (or Esc) stops the command right after the block it was pressed in, at the first,
// a middle and the last block: the message says so, nothing is left, the source is untouched.
void ChoiceTest::cancelCommand() {
    QFETCH(Direction, direction);
    QFETCH(Moment, moment);
    QFETCH(bool, escape);
    const bool compress = direction == Direction::Compress;
    const QByteArray data = MakeData(kLargeFile, 51);
    const QString source =
        Path(compress ? QStringLiteral("daten.bin") : QStringLiteral("daten.gz"));
    QVERIFY(compress ? WriteFile(source, data) : Gzip(source, data));
    const QByteArray sourceBytes = ReadFile(source);

    // Pressed from inside the command's own progress report, so the moment is exact.
    bool pressed = false;
    bool enabledWhileRunning = false;
    QProgressBar* bar = Bar();
    const auto connection = connect(bar, &QProgressBar::valueChanged, form_, [&](int value) {
        if (pressed || value <= 0) return;
        const bool now = moment == Moment::FirstBlock ? true
                         : moment == Moment::MiddleBlock
                             ? value >= bar->maximum() / 2
                             // The file's own share comes at its end.
                             : value == bar->maximum() - int(commands::Batch::kFileWeight);
        if (!now) return;
        pressed = true;
        enabledWhileRunning = Button(QStringLiteral("BitBtnCancel"))->isEnabled();
        if (escape) {
            // A desktop gives the window back its focus when the file dialog closes; the
            // offscreen platform leaves no window active, so the test gives it back.
            QApplication::setActiveWindow(form_);
            QTest::keyClick(form_, Qt::Key_Escape);
        } else {
            Click(QStringLiteral("BitBtnCancel"));
        }
    });
    driver_->Expect(Choose(source));
    driver_->Expect(Note());
    Click(ButtonOf(direction));
    disconnect(connection);

    QVERIFY(pressed);
    QVERIFY(enabledWhileRunning);
    QCOMPARE(messages_.size(), std::size_t{1});
    QCOMPARE(messages_[0].text, (compress ? kStoppedPack : kStoppedUnpack).arg(source));
    QCOMPARE(messages_[0].icon, QMessageBox::Information);
    QVERIFY2(
        Status()->text().startsWith(QStringLiteral("Fertig: 0 von 1 Datei, 1 abgebrochen, in ")),
        qPrintable(Status()->text()));
    // Nothing of the file is left, and the bar does not say otherwise.
    QCOMPARE(Bar()->value(), 0);
    QCOMPARE(Entries(), QStringList{QFileInfo(source).fileName()});
    QCOMPARE(ReadFile(source), sourceBytes);
    QVERIFY(!Button(QStringLiteral("BitBtnCancel"))->isEnabled());
    if (moment == Moment::FirstBlock) QVERIFY(Bar()->value() < Bar()->maximum() / 4);
}

// Cancel during the second of three files: the first is done, nothing of the second is left, the
// third is not begun, and the one message says so.
void ChoiceTest::cancelStopsTheRestOfTheQueue() {
    QStringList files;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        files << Path(QLatin1String(name));
        QVERIFY(WriteFile(files.back(), MakeData(kLargeFile, 61)));
    }
    driver_->When(
        [&] {
            return Status()->text().startsWith(QLatin1String("Datei 2 von 3:")) &&
                   Bar()->value() > Bar()->maximum() / 3;
        },
        [&] { Click(QStringLiteral("BitBtnCancel")); });
    driver_->Expect(Note());
    form_->OpenFiles(files);
    QVERIFY(QTest::qWaitFor([&] { return !messages_.empty(); }, 60000));

    QCOMPARE(driver_->pendingTriggers(), 0);
    QCOMPARE(messages_.size(), std::size_t{1});
    QCOMPARE(messages_[0].icon, QMessageBox::Information);
    QCOMPARE(messages_[0].text,
             QString::fromUtf8("Abgebrochen: 1 von 3 Dateien erledigt.\nKomprimiert: 1\n"
                               "Abgebrochen: 1\nNicht begonnen: 1\n\n%1: abgebrochen, es wurde "
                               "nichts zurückgelassen.\n%2: nicht begonnen.")
                 .arg(Listed(files[1]), Listed(files[2])));
    QCOMPARE(Entries(), (QStringList{"a.bin", "a.bin.gz", "b.bin", "c.bin"}));
}

// Where the desktop does not speak German, the window, its questions and messages are English.
void ChoiceTest::english() {
    QVERIFY(InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
    delete form_;
    form_ = new TGZIPForm;
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));

    QCOMPARE(Button(QStringLiteral("BitBtnNew"))->text(), QStringLiteral("&New gzip file"));
    QCOMPARE(Button(QStringLiteral("BitBtnOpen"))->text(), QStringLiteral("&Open gzip file"));
    QCOMPARE(Button(QStringLiteral("BitBtnClose"))->text(), QStringLiteral("&Quit"));
    QCOMPARE(Button(QStringLiteral("BitBtnCancel"))->text(), QStringLiteral("&Cancel"));

    const QString source = Path(QStringLiteral("kein.gz"));
    QVERIFY(WriteFile(source, "just text"));
    QString dialogTitle;
    driver_->Expect([&](QWidget* modal) {
        dialogTitle = modal->windowTitle();
        Choose(source)(modal);
    });
    driver_->Expect(Note());
    Click(QStringLiteral("BitBtnOpen"));
    QCOMPARE(dialogTitle, QStringLiteral("Decompress gzip files"));
    QCOMPARE(messages_.size(), std::size_t{1});
    QCOMPARE(messages_[0].text, QStringLiteral("File %1 could not be decompressed.\nThe file is "
                                               "not a gzip file.")
                                    .arg(source));

    // The part kept of damaged data is named in the window's language too.
    const QString damaged = Path(QStringLiteral("kaputt.txt.gz"));
    QVERIFY(Gzip(damaged, MakeData(kSmallFile, 62)));
    QByteArray gz = ReadFile(damaged);
    gz[gz.size() - 8] = static_cast<char>(gz[gz.size() - 8] ^ 1);
    QVERIFY(WriteFile(damaged, gz));
    driver_->Expect(Note());
    form_->OpenFiles({damaged});
    QVERIFY(QTest::qWaitFor([&] { return messages_.size() >= 2; }, 60000));
    const QString part = Path(QStringLiteral("kaputt (damaged).txt"));
    QCOMPARE(messages_[1].text,
             QStringLiteral("File %1 could not be decompressed.\nThe data is damaged: the checksum "
                            "(CRC-32) does not match. What was decompressed is in %2, but it is "
                            "wrong from an unknown point on.")
                 .arg(damaged, part));
    QVERIFY(QFileInfo::exists(part));

    form_->SetStatusText("Datei /tmp/x wird komprimiert.");
    QCOMPARE(Status()->text(), QStringLiteral("Compressing /tmp/x."));
}

namespace {

// What is wrong with the lines `shown` in `font` on `width` pixels: a line wider (the toolkit
// would break it again, anywhere), or one of `names` not whole on a line (a break after a
// folder's separator is allowed).
QStringList BadLines(const QString& shown, const QFont& font, int width, const QStringList& names) {
    QStringList bad;
    const QFontMetrics metrics(font);
    for (const QString& line : shown.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(line) > width)
            bad << QStringLiteral("wider than %1 px: %2").arg(width).arg(line);
    }
    QString joined = shown;
    joined.replace(QStringLiteral("/\n    "), QStringLiteral("/"));
    joined.replace(QStringLiteral("/\n"), QStringLiteral("/"));
    QString spaced = shown;
    spaced.replace(QStringLiteral("\n    "), QStringLiteral(" "));
    spaced.replace(QLatin1Char('\n'), QLatin1Char(' '));
    for (const QString& name : names) {
        if (!joined.contains(name) && spaced.contains(name))
            bad << QStringLiteral("broken: ") + name;
    }
    return bad;
}

QStringList BadLabel(QWidget* box, const char* name, const QStringList& names) {
    auto* label = box->findChild<QLabel*>(QLatin1String(name));
    if (label == nullptr) return {QStringLiteral("no label ") + QLatin1String(name)};
    return BadLines(label->text(), label->font(), label->contentsRect().width(), names);
}

}  // namespace

void ChoiceTest::longSummary_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("focusOnList");  // the list has the focus when the key comes

    QTest::newRow("Enter") << int(Qt::Key_Return) << false;
    QTest::newRow("Enter in the list") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter in the list") << int(Qt::Key_Enter) << true;
    QTest::newRow("Esc in the list") << int(Qt::Key_Escape) << true;
}

// Twenty files that are not there: a summary whose list is too long for a message box. It gets
// a box of its own with every line, at least 12 of them in view, resizable, and Enter or Esc
// closes it wherever the focus is.
void ChoiceTest::longSummary() {
    QFETCH(int, key);
    QFETCH(bool, focusOnList);

    QStringList files;
    QStringList names;
    const QString folder = Path(QStringLiteral("Ablage-2026 mit einem recht langen Namen"));
    for (int i = 0; i < 20; ++i) {
        names << QStringLiteral("fehlt-%1 (Kopie).txt").arg(i);
        files << folder + QLatin1Char('/') + names.back();
    }
    names << folder;
    bool closed = false;
    QString list;
    QString narrower;
    QStringList bad;
    int linesInView = 0;
    bool resizable = false;
    driver_->Expect([&](QWidget* modal) {
        auto* box = qobject_cast<SummaryBox*>(modal);
        if (box == nullptr) {
            modal->close();
            return;
        }
        QPlainTextEdit* edit = box->list();
        list = edit->toPlainText();
        // The lines fit the list at its first size and again when the box is made narrower.
        const auto room = [edit] {
            return edit->viewport()->width() - 2 * int(edit->document()->documentMargin());
        };
        bad << BadLines(list, edit->font(), room(), names);
        box->resize(box->width() * 2 / 3, box->height());
        QApplication::processEvents();
        narrower = edit->toPlainText();
        bad << BadLines(narrower, edit->font(), room(), names);
        linesInView = edit->viewport()->height() / edit->fontMetrics().lineSpacing();
        resizable = box->isSizeGripEnabled() && box->minimumSize() != box->maximumSize();
        if (focusOnList) edit->setFocus();
        QWidget* target = focusOnList ? static_cast<QWidget*>(edit) : box;
        QTest::keyClick(target, Qt::Key(key));
        closed = !box->isVisible();
        if (!closed) box->close();
    });
    form_->OpenFiles(files);
    QVERIFY(QTest::qWaitFor([&] { return driver_->unused() == 0; }, 30000));
    QTest::qWait(50);

    // One entry per file, each beginning a line of its own.
    QCOMPARE(
        list.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^fehlt-"))).size(),
        20);
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
    QVERIFY(narrower != list);
    QVERIFY2(linesInView >= 12, qPrintable(QString::number(linesInView)));
    QVERIFY(resizable);
    QVERIFY(closed);
}

// Names with hyphens and spaces in a folder of a long name: the question and the summary break
// their lines between words and between folders, never inside a name, and every line fits its
// box (which would otherwise break it again); the summary's entries stand apart.
void ChoiceTest::namesStayWhole() {
    const QString folder = Path(QStringLiteral("Ablage-2026 mit einem recht langen Namen"));
    QVERIFY(QDir().mkpath(folder));
    const QString source = folder + QStringLiteral("/schon-da.txt");
    const QString missing = folder + QStringLiteral("/noch-nicht-da.txt");
    QVERIFY(WriteFile(source, "die neue Datei"));
    QVERIFY(WriteFile(source + QStringLiteral(".gz"), "die alte Datei"));
    const QStringList names = {source + QStringLiteral(".gz"),
                               QStringLiteral("schon-da.txt (1).gz"),
                               QStringLiteral("noch-nicht-da.txt"), QStringLiteral("schon-da.txt")};
    QStringList bad;
    QString summary;
    driver_->Expect([&](QWidget* modal) {
        bad << BadLabel(modal, "qt_msgbox_label", names);
        modal->findChild<QPushButton*>(QStringLiteral("KeepBoth"))->click();
    });
    driver_->Expect([&](QWidget* modal) {
        bad << BadLabel(modal, "qt_msgbox_label", names);
        if (auto* label = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            summary = label->text();
        modal->close();
    });
    form_->OpenFiles({source, missing});
    QVERIFY(QTest::qWaitFor([&] { return driver_->unused() == 0; }, 30000));
    QTest::qWait(50);
    QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
    // Each entry takes more than one line here: an empty line sets them apart.
    QVERIFY2(summary.contains(QStringLiteral("\n\nschon-da.txt (in ")) &&
                 summary.contains(QStringLiteral("\n\nnoch-nicht-da.txt (in ")),
             qPrintable(summary));
}

// Supplies main() with a QApplication. The .moc line after it is needed because a class with
// Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(ChoiceTest)
#include "tst_mainform_choices.moc"
