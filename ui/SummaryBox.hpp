// The message that closes a batch whose list of files is long: the counts on top and the list in
// a scrolling box below, at least kListLines lines high at its first size, and resizable. Enter
// and Esc close it wherever the focus is (the list takes arrow keys and Page Up/Down, never
// Enter). A short list stays in a plain message box; see TGZIPForm::ShowBatchMessage.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <string>
#include <vector>

class QPlainTextEdit;

class SummaryBox : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kListLines = 14;

    // `text` and `list` are plain text; a file name with '<' or '&' shows as it is. `list` holds
    // one entry a line (UTF-8); it is broken into lines for the list's width, as wide as the box
    // is made, with each of `names` kept whole (see commands/text_layout.hpp).
    SummaryBox(QMessageBox::Icon icon, const QString& title, const QString& text,
               const std::string& list, const std::vector<std::string>& names, QWidget* parent);

    QString text() const { return text_; }
    QPlainTextEdit* list() const { return list_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void LayOutList();

    QString text_;
    QPlainTextEdit* list_;
    std::string entries_;
    std::vector<std::string> names_;
    int laidOutWidth_ = -1;  // the width the list's lines were broken for
};
