// The message that closes a batch whose list of files is long: the counts on top and the list in
// a scrolling box below, at least kListLines lines high at its first size, and resizable. Enter
// and Esc close it wherever the focus is (the list takes arrow keys and Page Up/Down, never
// Enter). A short list stays in a plain message box; see TGZIPForm::ShowBatchMessage.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>

class QPlainTextEdit;

class SummaryBox : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kListLines = 14;

    // `text` and `list` are plain text; a file name with '<' or '&' shows as it is.
    SummaryBox(QMessageBox::Icon icon, const QString& title, const QString& text,
               const QString& list, QWidget* parent);

    QString text() const { return text_; }
    QPlainTextEdit* list() const { return list_; }

  private:
    QString text_;
    QPlainTextEdit* list_;
};
