#include "ui/SummaryBox.hpp"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Wide enough for a file's name and a good part of its folder on one line.
constexpr int kListColumns = 96;

QStyle::StandardPixmap PixmapFor(QMessageBox::Icon icon) {
    switch (icon) {
        case QMessageBox::Warning:
            return QStyle::SP_MessageBoxWarning;
        case QMessageBox::Critical:
            return QStyle::SP_MessageBoxCritical;
        default:
            return QStyle::SP_MessageBoxInformation;
    }
}

}  // namespace

SummaryBox::SummaryBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                       const QString& list, QWidget* parent)
    : QDialog(parent), text_(text), list_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("Summary"));
    setWindowTitle(title);
    setSizeGripEnabled(true);

    auto* picture = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    picture->setPixmap(style()->standardIcon(PixmapFor(icon), nullptr, this).pixmap(side, side));
    picture->setAlignment(Qt::AlignTop);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("SummaryText"));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    list_->setObjectName(QStringLiteral("SummaryList"));
    list_->setReadOnly(true);
    list_->setPlainText(list);
    // A long path wraps rather than hiding the reason behind a horizontal scroll.
    list_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    list_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    list_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    list_->setAccessibleName(tr("Dateien"));
    list_->setAccessibleDescription(tr("Was aus jeder Datei geworden ist"));
    const QFontMetrics metrics(list_->font());
    const int frame =
        2 * list_->frameWidth() + static_cast<int>(2 * list_->document()->documentMargin());
    list_->setMinimumSize(metrics.averageCharWidth() * 24, metrics.lineSpacing() * 4 + frame);
    const QSize first(metrics.averageCharWidth() * kListColumns,
                      metrics.lineSpacing() * kListLines + frame);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(label, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);
    // The first size gives the list its lines; the user may make the box larger or smaller.
    adjustSize();
    const QSize hint = list_->sizeHint();
    resize(size() + QSize(std::max(0, first.width() - hint.width()),
                          std::max(0, first.height() - hint.height())));
    ok->setFocus();
}
