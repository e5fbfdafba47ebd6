// The two commands as a user runs them: a click, the real file dialog, the real command on a real
// file, the outcome message; cancelling; a command clicked while another runs; and closing the
// window while commands run.
#include <functional>
#include <vector>

#include <zlib.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "modal_driver.hpp"
#include "ui/MainForm.hpp"

namespace {

// Large enough that a command processes events many times (one block is 64 KiB).
constexpr qsizetype kLargeFile = 6 * 1024 * 1024;
constexpr qsizetype kSmallFile = 300 * 1024;

// Half text, half noise: compresses, but not to nothing.
QByteArray MakeData(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray data;
    data.reserve(size);
    while (data.size() < size) {
        const quint32 value = random.generate();
        if (value % 2 == 0) {
            data += "Zeile " + QByteArray::number(value % 1000) + " der Testdatei\n";
        } else {
            data.append(reinterpret_cast<const char*>(&value), sizeof value);
        }
    }
    data.truncate(size);
    return data;
}

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// zlib's own gzip writer, so inputs do not depend on the code under test.
bool Gzip(const QString& path, const QByteArray& data) {
    gzFile file = gzopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr) return false;
    const bool written = gzwrite(file, data.constData(), unsigned(data.size())) == data.size();
    return gzclose(file) == Z_OK && written;
}

// zlib's own reader; a null array when the file is not a complete, valid gzip file.
QByteArray Gunzip(const QString& path) {
    const QByteArray raw = ReadFile(path);
    if (raw.size() < 18 || uchar(raw[0]) != 0x1f || uchar(raw[1]) != 0x8b) return {};
    gzFile file = gzopen(QFile::encodeName(path).constData(), "rb");
    if (file == nullptr) return {};
    QByteArray data;
    char block[65536];
    int n = 0;
    while ((n = gzread(file, block, sizeof block)) > 0) data.append(block, n);
    const bool clean = n == 0 && gzclose(file) == Z_OK;
    return clean ? data : QByteArray();
}

// The name field of a gzip header, empty when there is none.
QByteArray StoredName(const QByteArray& gz) {
    constexpr char kNameFlag = 0x08, kExtraFlag = 0x04;
    if (gz.size() < 10 || !(gz[3] & kNameFlag)) return {};
    qsizetype at = 10;
    if (gz[3] & kExtraFlag) at += 2 + (uchar(gz[10]) | uchar(gz[11]) << 8);
    const qsizetype end = gz.indexOf('\0', at);
    return end < 0 ? QByteArray() : gz.mid(at, end - at);
}

struct Message {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    qsizetype buttonCount = 0;
    Qt::TextFormat format = Qt::AutoText;
    bool windowVisible = false;
};

enum class Setup { Plain, OutputIsFolder, Gzipped, CorruptGzip };
enum class CloseBy { Button, WindowFrame, Accelerator };

}  // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(CloseBy)
Q_DECLARE_METATYPE(QMessageBox::Icon)

class CommandTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init();
    void cleanup();

    void outcome_data();
    void outcome();
    void cancel_data();
    void cancel();
    void filters_data();
    void filters();
    void offersLastPath();
    void nestedCommand();
    void closeWhenIdle_data();
    void closeWhenIdle();
    void closeDuringCommand_data();
    void closeDuringCommand();

  private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    QPushButton* Button(const QString& name) const { return form_->findChild<QPushButton*>(name); }
    QLabel* Status() const { return form_->findChild<QLabel*>(QStringLiteral("StatusLabel")); }
    QProgressBar* Bar() const {
        return form_->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    }

    ModalDriver::Step Choose(const QString& path);
    ModalDriver::Step Reject();
    ModalDriver::Step Note();
    bool StatusIs(const QString& path, const char* verb) const;
    void Click(const QString& button);
    void RequestClose(CloseBy how);
    int RunEventLoop(const std::function<void()>& start);

    std::unique_ptr<QTemporaryDir> dir_;
    TGZIPForm* form_ = nullptr;
    std::unique_ptr<ModalDriver> driver_;
    std::vector<Message> messages_;
};

void CommandTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    form_ = new TGZIPForm;
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    driver_ = std::make_unique<ModalDriver>();
    messages_.clear();
}

void CommandTest::cleanup() {
    QCOMPARE(driver_->unexpected(), 0);
    QCOMPARE(driver_->unused(), 0);
    driver_.reset();
    delete form_;
    form_ = nullptr;
    dir_.reset();
}

ModalDriver::Step CommandTest::Choose(const QString& path) {
    return [this, path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            modal->close();
            return;
        }
        // Typed into the name box and confirmed with the open button, as a user would.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        buttons->button(QDialogButtonBox::Open)->click();
    };
}

ModalDriver::Step CommandTest::Reject() {
    return [](QWidget* modal) { modal->close(); };
}

// Writes down what a message box says and presses its OK button.
ModalDriver::Step CommandTest::Note() {
    return [this](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            modal->close();
            return;
        }
        messages_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                             box->buttons().size(), box->textFormat(), form_->isVisible()});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->close();
        }
    };
}

bool CommandTest::StatusIs(const QString& path, const char* verb) const {
    return Status()->text() == QStringLiteral("Datei %1 wird %2.").arg(path, QLatin1String(verb));
}

void CommandTest::Click(const QString& button) {
    QTest::mouseClick(Button(button), Qt::LeftButton);
}

void CommandTest::RequestClose(CloseBy how) {
    switch (how) {
        case CloseBy::Button:
            Click(QStringLiteral("BitBtnClose"));
            break;
        case CloseBy::WindowFrame: {
            // What the window manager's close button delivers.
            QCloseEvent event;
            QApplication::sendEvent(form_->windowHandle(), &event);
            break;
        }
        case CloseBy::Accelerator:
            QTest::keyClick(form_, Qt::Key_E, Qt::AltModifier);
            break;
    }
}

// Runs `start` inside the application's event loop, as the program runs, with the program's rule
// that closing the last window ends the loop. Gives exec()'s result: 0 when the window closed,
// kStuck when it was still open after a generous wait.
int CommandTest::RunEventLoop(const std::function<void()>& start) {
    constexpr int kStuck = 99;
    QApplication::setQuitOnLastWindowClosed(true);
    QTimer::singleShot(0, form_, start);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(kStuck); });
    watchdog.start(30000);
    const int result = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    return result;
}

void CommandTest::outcome_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("text");

    const QString packed = QStringLiteral("Datei %1 erfolreich komprimiert.");
    const QString notPacked = QStringLiteral("Datei %1 konnte nicht komprimiert werden");
    const QString unpacked = QStringLiteral("Datei %1 erfolreich dekomprimiert.");
    const QString notUnpacked = QStringLiteral("Datei %1 konnte nicht dekomprimiert werden.");

    QTest::newRow("compress") << "BitBtnNew"
                              << "daten.bin" << Setup::Plain << true << packed;
    // Shown as it is: neither markup nor a broken encoding.
    QTest::newRow("compress, umlaut and markup in the name")
        << "BitBtnNew" << QString::fromUtf8("Größe <b>fett") << Setup::Plain << true << packed;
    QTest::newRow("compress fails") << "BitBtnNew"
                                    << "daten.bin" << Setup::OutputIsFolder << false << notPacked;
    QTest::newRow("decompress") << "BitBtnOpen"
                                << "daten.bin.gz" << Setup::Gzipped << true << unpacked;
    QTest::newRow("decompress fails")
        << "BitBtnOpen"
        << "daten.bin.gz" << Setup::CorruptGzip << false << notUnpacked;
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
    driver_->Expect(Note());
    Click(button);

    QCOMPARE(messages_.size(), std::size_t{1});
    const Message& message = messages_.front();
    QCOMPARE(message.title, QStringLiteral("Zwingel"));
    QCOMPARE(message.text, text.arg(source));
    QCOMPARE(message.icon, succeeds ? QMessageBox::Information : QMessageBox::Critical);
    QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(message.buttonCount, 1);
    QCOMPARE(message.format, Qt::PlainText);

    const bool packing = button == QLatin1String("BitBtnNew");
    QVERIFY(StatusIs(source, packing ? "komprimiert" : "dekomprimiert"));
    if (!succeeds) return;
    QVERIFY(Bar()->maximum() > 1);
    QCOMPARE(Bar()->value(), Bar()->maximum());
    if (packing) {
        QCOMPARE(Bar()->maximum(), int(data.size()));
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
    QVERIFY(Gzip(Path(QStringLiteral("daten.gz")), MakeData(kSmallFile, 3)));
    const QString status = Status()->text();

    driver_->Expect(Reject());
    Click(button);

    QVERIFY(messages_.empty());
    QCOMPARE(Status()->text(), status);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("daten.gz")});
}

void CommandTest::filters_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("compress: every file")
        << "BitBtnNew"
        << "Alle Dateien (*.*)" << QStringList{"LIESMICH", "bild.png", "daten.gz"};
    QTest::newRow("decompress: gzip files") << "BitBtnOpen"
                                            << "GZIP-Dateien (*.gz)" << QStringList{"daten.gz"};
}

// What the dialog offers: German texts, its file-type text, and the files it lists.
void CommandTest::filters() {
    QFETCH(QString, button);
    QFETCH(QString, filter);
    QFETCH(QStringList, listed);
    for (const char* name : {"LIESMICH", "bild.png", "daten.gz"}) {
        QVERIFY(WriteFile(Path(QLatin1String(name)), "x"));
    }

    QString shownFilter;
    QStringList shownFiles;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QStringList texts;
    driver_->Expect([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            modal->close();
            return;
        }
        mode = dialog->fileMode();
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

    QCOMPARE(mode, QFileDialog::ExistingFile);
    QCOMPARE(texts, (QStringList{QString::fromUtf8("Öffnen"), QString::fromUtf8("Ö&ffnen"),
                                 QStringLiteral("Abbrechen")}));
    QCOMPARE(shownFilter, filter);
    QCOMPARE(shownFiles, listed);
    QVERIFY(messages_.empty());
}

// The dialog starts with the file chosen last, also when the other command asks.
void CommandTest::offersLastPath() {
    const QString source = Path(QStringLiteral("bericht.txt"));
    QVERIFY(WriteFile(source, MakeData(kSmallFile, 5)));
    driver_->Expect(Choose(source));
    driver_->Expect(Note());
    Click(QStringLiteral("BitBtnNew"));
    QCOMPARE(messages_.size(), std::size_t{1});

    QString offeredName, offeredFolder;
    driver_->Expect([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            offeredName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            offeredFolder = dialog->directory().absolutePath();
        }
        modal->close();
    });
    Click(QStringLiteral("BitBtnOpen"));

    QCOMPARE(offeredName, QStringLiteral("bericht.txt"));
    QCOMPARE(offeredFolder, QDir(dir_->path()).absolutePath());
}

// A click while a command runs starts the other command; it runs to its end, then the first one
// finishes, and each message names its own file.
void CommandTest::nestedCommand() {
    const QByteArray big = MakeData(kLargeFile, 11);
    const QByteArray small = MakeData(kSmallFile, 12);
    const QString outer = Path(QStringLiteral("gross.bin"));
    const QString inner = Path(QStringLiteral("klein.gz"));
    QVERIFY(WriteFile(outer, big));
    QVERIFY(Gzip(inner, small));

    bool outerUnfinished = false;
    driver_->Expect(Choose(outer));
    driver_->When([&] { return StatusIs(outer, "komprimiert") && Bar()->value() > 0; },
                  [&] {
                      outerUnfinished = Bar()->value() < Bar()->maximum();
                      Click(QStringLiteral("BitBtnOpen"));
                  });
    driver_->Expect(Choose(inner));
    driver_->Expect(Note());
    driver_->Expect(Note());
    Click(QStringLiteral("BitBtnNew"));

    QCOMPARE(driver_->pendingTriggers(), 0);
    QVERIFY(outerUnfinished);
    QCOMPARE(messages_.size(), std::size_t{2});
    QCOMPARE(messages_[0].text, QStringLiteral("Datei %1 erfolreich dekomprimiert.").arg(inner));
    QCOMPARE(messages_[1].text, QStringLiteral("Datei %1 erfolreich komprimiert.").arg(outer));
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
    QCOMPARE(RunEventLoop([&] { RequestClose(how); }), 0);
    QVERIFY(!form_->isVisible());
}

void CommandTest::closeDuringCommand_data() {
    QTest::addColumn<CloseBy>("how");
    QTest::addColumn<bool>("nested");
    QTest::newRow("quit button") << CloseBy::Button << false;
    QTest::newRow("window frame") << CloseBy::WindowFrame << false;
    QTest::newRow("quit button, then a nested command") << CloseBy::Button << true;
}

// The window stays open and live until every running command has shown its message; then it
// closes and the program's event loop ends.
void CommandTest::closeDuringCommand() {
    QFETCH(CloseBy, how);
    QFETCH(bool, nested);
    const QByteArray big = MakeData(kLargeFile, 21);
    const QByteArray small = MakeData(kSmallFile, 22);
    const QString outer = Path(QStringLiteral("gross.bin"));
    const QString inner = Path(QStringLiteral("klein.gz"));
    QVERIFY(WriteFile(outer, big));
    QVERIFY(Gzip(inner, small));

    bool openAfterClose = false;
    driver_->Expect(Choose(outer));
    driver_->When([&] { return StatusIs(outer, "komprimiert") && Bar()->value() > 0; },
                  [&] {
                      RequestClose(how);
                      openAfterClose = form_->isVisible();
                      if (nested) Click(QStringLiteral("BitBtnOpen"));
                  });
    if (nested) {
        driver_->Expect(Choose(inner));
        driver_->Expect(Note());
    }
    driver_->Expect(Note());
    QCOMPARE(RunEventLoop([&] { Click(QStringLiteral("BitBtnNew")); }), 0);

    QCOMPARE(driver_->pendingTriggers(), 0);
    QVERIFY(openAfterClose);
    QCOMPARE(messages_.size(), std::size_t{nested ? 2u : 1u});
    for (const Message& message : messages_) QVERIFY(message.windowVisible);
    QCOMPARE(messages_.back().text, QStringLiteral("Datei %1 erfolreich komprimiert.").arg(outer));
    QCOMPARE(Gunzip(outer + QStringLiteral(".gz")), big);
    if (nested) QCOMPARE(ReadFile(Path(QStringLiteral("klein"))), small);

    QVERIFY(!form_->isVisible());
}

QTEST_MAIN(CommandTest)
#include "tst_mainform_commands.moc"
