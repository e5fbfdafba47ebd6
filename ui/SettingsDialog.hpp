// The settings dialog and where its choices are kept: how small the gzip files get (three
// presets), the original to the trash once its result is verified, working in the
// background, and whether a tarball becomes its folder. The choices are kept per user in Qt's
// settings (organisation "Zwingel", application "zwingel": ~/.config/Zwingel/zwingel.conf), as the
// text values of commands/choices.hpp.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "commands/choices.hpp"

class QCheckBox;
class QRadioButton;

// The kept choices; a missing, garbled or unknown value gives that choice's default.
commands::Choices LoadChoices();
void SaveChoices(const commands::Choices& choices);
// The folder the open dialogs used last, kept beside the choices; empty when none is kept or
// the kept one is no folder any more.
QString LoadLastFolder();
void SaveLastFolder(const QString& folder);

// `base` with the command line's choice words (--fast, --best, --trash, --background,
// --keep-tar, --tar-folder) on top;
// other words change nothing.
commands::Choices WithOptions(commands::Choices base, const QStringList& options);

class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    // Shows `choices`; OK (Enter) accepts, Abbrechen (Esc) rejects.
    explicit SettingsDialog(const commands::Choices& choices, QWidget* parent = nullptr);

    // The choices as the dialog shows them now.
    commands::Choices Chosen() const;

  private:
    QRadioButton* faster_;
    QRadioButton* normal_;
    QRadioButton* smaller_;
    QCheckBox* toTrash_;
    QCheckBox* background_;
    QCheckBox* tarballFolder_;
};
