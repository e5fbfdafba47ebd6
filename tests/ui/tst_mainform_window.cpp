// The window as a user meets it before any command: parts, captions, pictures, geometry, keyboard
// order, and the progress surface the commands drive.
#include <climits>
#include <cstdint>

#include <QAbstractButton>
#include <QAccessible>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QToolButton>
#include <QtTest>

#include "commands/time_estimate.hpp"
#include "ui/MainForm.hpp"

class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        form_ = new TGZIPForm;
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
    }
    void cleanup() { delete form_; }

    void parts_data();
    void parts();
    void distinctAccelerators();
    void fixedCentredWindow();
    void tabOrder();
    void startState();
    void captionsFit();
    void pictures();
    void longStatusIsCut();
    void statusFitsItsLine();
    void accessibleNames_data();
    void accessibleNames();
    void surface_data();
    void surface();

  private:
    template <typename T>
    T* Part(const char* name) {
        return form_->findChild<T*>(QString::fromLatin1(name));
    }

    TGZIPForm* form_ = nullptr;
};

void WindowTest::parts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");  // empty: the part has no caption to check here

    QTest::newRow("BitBtnNew") << "BitBtnNew" << QRect(16, 16, 145, 49) << "&Neue GZIP-Datei";
    QTest::newRow("BitBtnOpen") << "BitBtnOpen" << QRect(184, 16, 145, 49)
                                << QString::fromUtf8("GZIP-Datei ö&ffnen");
    QTest::newRow("BitBtnClose") << "BitBtnClose" << QRect(352, 16, 145, 49) << "B&eenden";
    // The small settings button in the top right corner, beside the three picture buttons.
    QTest::newRow("SettingsButton") << "SettingsButton" << QRect(503, 16, 22, 22) << QString();
    // The cancel button sits beside the bar, so the window keeps its size.
    QTest::newRow("BitBtnCancel") << "BitBtnCancel" << QRect(409, 76, 88, 24) << "&Abbrechen";
    QTest::newRow("ProgressBar") << "ProgressBar" << QRect(16, 80, 385, 16) << QString();
    QTest::newRow("StatusLabel") << "StatusLabel" << QRect(16, 104, 481, 13) << QString();
    // The speed and time left under the status line.
    QTest::newRow("SpeedLabel") << "SpeedLabel" << QRect(16, 120, 481, 13) << QString();
}

void WindowTest::parts() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    QWidget* part = form_->findChild<QWidget*>(name);
    QVERIFY(part != nullptr);
    QCOMPARE(part->parentWidget(), form_);
    QCOMPARE(part->geometry(), geometry);
    QVERIFY(part->isVisible());
    if (!caption.isEmpty()) {
        auto* button = qobject_cast<QPushButton*>(part);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), caption);
        // Cancelling is for a running command only.
        QCOMPARE(button->isEnabled(), name != QLatin1String("BitBtnCancel"));
    }
}

// Each accelerator letter belongs to one button, so Alt+letter presses it rather than moving the
// focus between buttons that share it.
void WindowTest::distinctAccelerators() {
    QSet<QChar> letters;
    for (QPushButton* button :
         form_->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString text = button->text();
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text));
        const QChar letter = text.at(at + 1).toLower();
        QVERIFY2(!letters.contains(letter), qPrintable(text));
        letters.insert(letter);
    }
    QCOMPARE(letters.size(), 4);
}

void WindowTest::fixedCentredWindow() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Zwingel"));
    QCOMPARE(form_->size(), QSize(531, 147));
    QCOMPARE(form_->minimumSize(), QSize(531, 147));
    QCOMPARE(form_->maximumSize(), QSize(531, 147));

    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // Minimised during a long job, at the same size.
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    const QRect screen = form_->screen()->availableGeometry();
    const QPoint offset = form_->geometry().center() - screen.center();
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("off centre by %1, %2").arg(offset.x()).arg(offset.y())));
}

void WindowTest::tabOrder() {
    auto* next = Part<QPushButton>("BitBtnNew");
    auto* open = Part<QPushButton>("BitBtnOpen");
    auto* close = Part<QPushButton>("BitBtnClose");
    auto* settings = Part<QToolButton>("SettingsButton");
    auto* cancel = Part<QPushButton>("BitBtnCancel");
    auto* bar = Part<QProgressBar>("ProgressBar");
    QCOMPARE(next->nextInFocusChain(), open);
    QCOMPARE(open->nextInFocusChain(), close);
    QCOMPARE(close->nextInFocusChain(), settings);
    QCOMPARE(settings->nextInFocusChain(), cancel);
    QCOMPARE(cancel->nextInFocusChain(), bar);

    // The bar takes no focus and the cancel button is off between commands, so Tab goes round
    // the three command buttons and the settings button.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    next->setFocus();
    const QWidget* expected[] = {open, close, settings, next};
    for (const QWidget* widget : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), widget);
    }
}

void WindowTest::startState() {
    auto* bar = Part<QProgressBar>("ProgressBar");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);

    auto* label = Part<QLabel>("StatusLabel");
    QVERIFY(!label->text().trimmed().isEmpty());
    QVERIFY(!label->wordWrap());
}

// Nothing may be cut off: each caption with its picture fits its button, and a status line
// fits its label, in the font the window really uses.
void WindowTest::captionsFit() {
    for (const char* name : {"BitBtnNew", "BitBtnOpen", "BitBtnClose", "BitBtnCancel"}) {
        auto* button = Part<QPushButton>(name);
        const QSize hint = button->sizeHint();
        QVERIFY2(hint.width() <= button->width() && hint.height() <= button->height(),
                 qPrintable(QStringLiteral("%1 needs %2 x %3")
                                .arg(QLatin1String(name))
                                .arg(hint.width())
                                .arg(hint.height())));
    }
    auto* label = Part<QLabel>("StatusLabel");
    QVERIFY2(QFontMetrics(label->font()).height() <= label->height(),
             qPrintable(QString::number(QFontMetrics(label->font()).height())));
}

// The pictures are SVG: this also fails when Qt's SVG image support is missing at run time.
void WindowTest::pictures() {
    for (const char* name : {"BitBtnNew", "BitBtnOpen", "BitBtnClose"}) {
        auto* button = Part<QPushButton>(name);
        QCOMPARE(button->iconSize(), QSize(32, 32));
        const QImage picture = button->icon().pixmap(QSize(32, 32), 1.0).toImage();
        QCOMPARE(picture.size(), QSize(32, 32));
        int opaque = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) opaque += qAlpha(picture.pixel(x, y)) > 0;
        }
        QVERIFY2(opaque > 100, name);
    }
    QVERIFY(!form_->windowIcon().pixmap(QSize(32, 32), 1.0).isNull());
}

void WindowTest::longStatusIsCut() {
    auto* label = Part<QLabel>("StatusLabel");
    const QRect before = label->geometry();
    form_->SetStatusText("Datei /" + std::string(400, 'x') + " wird komprimiert.");
    QApplication::processEvents();
    QCOMPARE(label->geometry(), before);
    QCOMPARE(form_->size(), QSize(531, 147));
    QVERIFY(!label->wordWrap());
}

// The window's measure decides how far a running file's path is shortened: the shortened status
// must fit the line, keep the file's name, and be no shorter than it has to be.
void WindowTest::statusFitsItsLine() {
    const std::string name = "Urlaubsfotos-2026.tar";
    const std::string path = "/home/anna/" + std::string(120, 'o') + "/Bilder/" + name;
    const auto status = [](const std::string& shown) {
        return "Datei " + shown + " wird komprimiert.";
    };
    QVERIFY(form_->StatusFits(status("/tmp/" + name)));
    QVERIFY(!form_->StatusFits(status(path)));
    const std::string shortened = commands::ShortenedPath(
        path, [&](const std::string& shown) { return form_->StatusFits(status(shown)); });
    QVERIFY2(shortened.ends_with("/" + name), shortened.c_str());
    QVERIFY(shortened.starts_with("/home/"));
    form_->SetStatusText(status(shortened));
    auto* label = Part<QLabel>("StatusLabel");
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
    // Half again of what was cut would no longer fit.
    const std::size_t cut = path.size() - shortened.size();
    QVERIFY(!form_->StatusFits(status(path.substr(0, path.size() - cut / 2))));
}

void WindowTest::accessibleNames_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("name");  // empty: the name is the part's text, which changes

    QTest::newRow("BitBtnNew") << "BitBtnNew"
                               << "Neue GZIP-Datei";
    QTest::newRow("BitBtnOpen") << "BitBtnOpen" << QString::fromUtf8("GZIP-Datei öffnen");
    QTest::newRow("BitBtnClose") << "BitBtnClose"
                                 << "Beenden";
    QTest::newRow("BitBtnCancel") << "BitBtnCancel"
                                  << "Abbrechen";
    QTest::newRow("ProgressBar") << "ProgressBar"
                                 << "Fortschritt";
    QTest::newRow("StatusLabel") << "StatusLabel" << QString();
    QTest::newRow("SpeedLabel") << "SpeedLabel" << QString();
}

// What a screen reader says of each part: its name and a description. The status and speed lines
// are read by their text, so that a change is heard.
void WindowTest::accessibleNames() {
    QFETCH(QString, part);
    QFETCH(QString, name);

    QWidget* widget = form_->findChild<QWidget*>(part);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible != nullptr);
    QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
    if (!name.isEmpty()) {
        QCOMPARE(accessible->text(QAccessible::Name), name);
        return;
    }
    auto* label = qobject_cast<QLabel*>(widget);
    form_->SetSpeedText("85 MB/s, noch etwa 1 min 20 s");
    form_->SetStatusText("Datei /tmp/a.txt wird komprimiert.");
    QCOMPARE(accessible->text(QAccessible::Name), label->text());
    QVERIFY(!label->text().isEmpty());
}

void WindowTest::surface_data() {
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("shownMaximum");
    QTest::addColumn<int>("shownPosition");

    QTest::newRow("within range") << 5000 << 1234 << 5000 << 1234;
    QTest::newRow("full") << 5000 << 5000 << 5000 << 5000;
    QTest::newRow("largest") << INT32_MAX << INT32_MAX << INT32_MAX << INT32_MAX;
    // An empty file gives a maximum of 0, which would turn the bar into a busy indicator.
    QTest::newRow("empty file") << 0 << 0 << 1 << 0;
    // A nested command leaves its own maximum behind; the outer one's positions are pinned.
    QTest::newRow("beyond maximum") << 100 << 4000 << 100 << 100;
    QTest::newRow("below minimum") << 100 << -7 << 100 << 0;
}

void WindowTest::surface() {
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(int, shownMaximum);
    QFETCH(int, shownPosition);

    auto* bar = Part<QProgressBar>("ProgressBar");
    form_->SetBarPosition(50);
    form_->SetBarMaximum(maximum);
    form_->SetBarPosition(position);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), shownMaximum);
    QCOMPARE(bar->value(), shownPosition);

    // Texts arrive as local 8-bit file-name text (UTF-8 here).
    form_->SetStatusText("Datei /tmp/Größe <1> %1.txt wird dekomprimiert.");
    QCOMPARE(Part<QLabel>("StatusLabel")->text(),
             QString::fromUtf8("Datei /tmp/Größe <1> %1.txt wird dekomprimiert."));
}

QTEST_MAIN(WindowTest)
#include "tst_mainform_window.moc"
