#include "ui/SummaryBox.hpp"

#include <algorithm>

#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "commands/text_layout.hpp"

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
                       const std::string& list, const std::vector<std::string>& names,
                       QWidget* parent)
    : QDialog(parent), text_(text), list_(new QPlainTextEdit(this)), entries_(list), names_(names) {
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
    // The lines are broken here, at the list's width, whenever that changes: a long path wraps
    // rather than hiding the reason behind a horizontal scroll, and never inside a name. The
    // scroll bar stays, so that the width does not change with the lines.
    list_->setLineWrapMode(QPlainTextEdit::NoWrap);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->viewport()->installEventFilter(this);
    LayOutList();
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

bool SummaryBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize) LayOutList();
    return QDialog::eventFilter(watched, event);
}

void SummaryBox::LayOutList() {
    const QFontMetrics metrics(list_->font());
    // The text's room: the viewport less the document's margins and the cursor's pixel.
    const int width = list_->viewport()->width() -
                      static_cast<int>(2 * list_->document()->documentMargin()) -
                      list_->cursorWidth() - 1;
    if (width == laidOutWidth_) return;
    laidOutWidth_ = width;
    QScrollBar* bar = list_->verticalScrollBar();
    const double at = bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0.0;
    const std::string shown = commands::LaidOutList(
        entries_, std::max(width, metrics.averageCharWidth() * 8), names_,
        [&metrics](std::string_view text) {
            return metrics.horizontalAdvance(QString::fromUtf8(text.data(), std::ssize(text)));
        });
    list_->setPlainText(QString::fromUtf8(shown.data(), std::ssize(shown)));
    bar->setValue(static_cast<int>(at * bar->maximum() + 0.5));
}
