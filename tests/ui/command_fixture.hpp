// What the window's command tests share: files made and read with zlib, the steps that answer the
// window's dialogs and message boxes, and a fixture with a fresh window and scratch folder.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <zlib.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include "modal_driver.hpp"
#include "ui/MainForm.hpp"

namespace ui_test {

// Large enough that a command processes events many times (one block is 64 KiB).
constexpr qsizetype kLargeFile = 6 * 1024 * 1024;
constexpr qsizetype kSmallFile = 300 * 1024;

// Half text, half noise: compresses, but not to nothing.
inline QByteArray MakeData(qsizetype size, quint32 seed) {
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

// How a summary's list names the file at `path`: its name first, then its folder.
inline QString Listed(const QString& path) {
    const QFileInfo info(path);
    return info.fileName() + QStringLiteral(" (in ") + info.path() + QStringLiteral(")");
}

inline bool WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// zlib's own gzip writer, so inputs do not depend on the code under test.
inline bool Gzip(const QString& path, const QByteArray& data) {
    gzFile file = gzopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr) return false;
    const bool written = gzwrite(file, data.constData(), unsigned(data.size())) == data.size();
    return gzclose(file) == Z_OK && written;
}

// zlib's own reader; a null array when the file is not a complete, valid gzip file.
inline QByteArray Gunzip(const QString& path) {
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
inline QByteArray StoredName(const QByteArray& gz) {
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

// A fresh window on a fresh scratch folder for every test function, the driver that answers its
// modal windows, and the messages it showed.
class CommandFixture {
  protected:
    void SetUpWindow();
    void TearDownWindow();

    QString Path(const QString& name) const { return dir_->filePath(name); }
    QPushButton* Button(const QString& name) const { return form_->findChild<QPushButton*>(name); }
    QLabel* Status() const { return form_->findChild<QLabel*>(QStringLiteral("StatusLabel")); }
    QProgressBar* Bar() const {
        return form_->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    }
    QStringList Entries() const {
        QStringList names =
            QDir(dir_->path())
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
        names.sort();
        return names;
    }

    ModalDriver::Step Choose(const QString& path);
    ModalDriver::Step Reject();
    ModalDriver::Step Note();
    // Presses the button of that object name in a question box.
    ModalDriver::Step Answer(const QString& button, QString* question = nullptr);
    bool StatusIs(const QString& path, const char* verb) const;
    void Click(const QString& button);
    int RunEventLoop(const std::function<void()>& start);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QTemporaryDir> settingsDir_;
    TGZIPForm* form_ = nullptr;
    std::unique_ptr<ModalDriver> driver_;
    std::vector<Message> messages_;
};

inline void CommandFixture::SetUpWindow() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The user's own settings (a preset, the trash) never reach a test: each test function's
    // windows keep their choices in a scratch folder of their own.
    settingsDir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(settingsDir_->isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_->path());
    form_ = new TGZIPForm;
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    driver_ = std::make_unique<ModalDriver>();
    messages_.clear();
}

inline void CommandFixture::TearDownWindow() {
    QCOMPARE(driver_->unexpected(), 0);
    QCOMPARE(driver_->unused(), 0);
    driver_.reset();
    delete form_;
    form_ = nullptr;
    dir_.reset();
}

inline ModalDriver::Step CommandFixture::Choose(const QString& path) {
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

inline ModalDriver::Step CommandFixture::Reject() {
    return [](QWidget* modal) { modal->close(); };
}

// What a box says as the commands made it: the window breaks the text into the lines it shows
// (their breaks are tested on their own), and keeps the text unbroken in a property.
inline QString Said(const QMessageBox& box, const char* property, const QString& shown) {
    const QVariant unbroken = box.property(property);
    return unbroken.isValid() ? unbroken.toString() : shown;
}

// Writes down what a message box says and presses its OK button.
inline ModalDriver::Step CommandFixture::Note() {
    return [this](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            modal->close();
            return;
        }
        messages_.push_back({box->windowTitle(), Said(*box, "unbrokenText", box->text()),
                             box->icon(), box->standardButtons(), box->buttons().size(),
                             box->textFormat(), form_->isVisible()});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->close();
        }
    };
}

inline bool CommandFixture::StatusIs(const QString& path, const char* verb) const {
    return Status()->text() == QStringLiteral("Datei %1 wird %2.").arg(path, QLatin1String(verb));
}

inline void CommandFixture::Click(const QString& button) {
    QTest::mouseClick(Button(button), Qt::LeftButton);
}

// Runs `start` inside the application's event loop, as the program runs, with the program's rule
// that closing the last window ends the loop. Gives exec()'s result: 0 when the window closed,
// kStuck when it was still open after a generous wait.
inline int CommandFixture::RunEventLoop(const std::function<void()>& start) {
    constexpr int kStuck = 99;
    QApplication::setQuitOnLastWindowClosed(true);
    QTimer::singleShot(0, form_, start);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(kStuck); });
    watchdog.start(30000);
    const int result = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    return result;
}

inline ModalDriver::Step CommandFixture::Answer(const QString& button, QString* question) {
    return [button, question](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        auto* chosen = box ? box->findChild<QPushButton*>(button) : nullptr;
        if (chosen == nullptr) {
            modal->close();
            return;
        }
        if (question)
            *question = Said(*box, "unbrokenText", box->text()) + QLatin1Char('\n') +
                        Said(*box, "unbrokenInformativeText", box->informativeText());
        chosen->click();
    };
}

}  // namespace ui_test
