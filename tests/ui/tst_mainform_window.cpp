// The window as a user meets it before any command: parts, captions, pictures, geometry, keyboard
// order, and the progress surface the commands drive.
#include <climits>
#include <cstdint>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QtTest>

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
    // The cancel button sits beside the bar, so the window keeps its size.
    QTest::newRow("BitBtnCancel") << "BitBtnCancel" << QRect(409, 76, 88, 24) << "&Abbrechen";
    QTest::newRow("ProgressBar") << "ProgressBar" << QRect(16, 80, 385, 16) << QString();
    QTest::newRow("StatusLabel") << "StatusLabel" << QRect(16, 104, 481, 13) << QString();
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
    QCOMPARE(form_->size(), QSize(531, 131));
    QCOMPARE(form_->minimumSize(), QSize(531, 131));
    QCOMPARE(form_->maximumSize(), QSize(531, 131));

    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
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
    auto* cancel = Part<QPushButton>("BitBtnCancel");
    auto* bar = Part<QProgressBar>("ProgressBar");
    QCOMPARE(next->nextInFocusChain(), open);
    QCOMPARE(open->nextInFocusChain(), close);
    QCOMPARE(close->nextInFocusChain(), cancel);
    QCOMPARE(cancel->nextInFocusChain(), bar);

    // The bar takes no focus and the cancel button is off between commands, so Tab goes round
    // the three command buttons.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_));
    next->setFocus();
    const QWidget* expected[] = {open, close, next};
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
    QCOMPARE(form_->size(), QSize(531, 131));
    QVERIFY(!label->wordWrap());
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
