/*
 * Keeps the user's choices and the last used folder as text in a per-user settings file, and
 * builds the dialog that edits the choices. The dialog never touches that file: its constructor
 * fills the controls from a Choices value and Chosen reads them back into a new one. A changed
 * choice therefore lasts only once the caller hands that value to SaveChoices. Loading treats the
 * file as input that may hold anything, so a value of the wrong kind counts as missing.
 */
#include "ui/SettingsDialog.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include "commands/window_texts.hpp"

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Looks the text up at the moment of the call, so a dialog has the language installed when it is
// built; without a translation the source text comes back.
std::string TranslateForDialog(const char* context, const char* text) {
    return QCoreApplication::translate(context, text).toStdString();
}

// The program's own settings file, whatever the application object was named.
QSettings UserSettings() {
    // QSettings can be neither copied nor moved, so this has to stay a returned temporary, which
    // is built directly in the caller's variable; returning a named local would not compile.
    return QSettings(QStringLiteral("Zwingel"), QStringLiteral("zwingel"));
}

// Makes a button without a parent; the caller must add it to a layout, whose widget then owns it.
// The tip doubles as the description that screen readers announce.
template <typename Button>
Button* Labelled(const std::string& text, const std::string& tip, const char* name) {
    auto* button = new Button(FromUtf8(text));
    button->setToolTip(FromUtf8(tip));
    button->setAccessibleDescription(FromUtf8(tip));
    button->setObjectName(QLatin1String(name));
    return button;
}

}  // namespace

commands::Choices LoadChoices() {
    const QSettings settings = UserSettings();
    return commands::StoredChoices([&settings](const char* key) {
        // Whatever another program or a hand put there: anything but a text counts as missing.
        const QVariant value = settings.value(QLatin1String(key));
        // For example, an unquoted a,b in the file is read as a list, not a text, and so yields
        // the empty string.
        return value.typeId() == QMetaType::QString ? value.toString().toStdString()
                                                    : std::string();
    });
}

void SaveChoices(const commands::Choices& choices) {
    QSettings settings = UserSettings();
    // A key left out of this list is never written, so a new choice has to be added here too.
    for (const char* key : {commands::kPresetKey, commands::kTrashKey, commands::kBackgroundKey,
                            commands::kTarballFolderKey})
        settings.setValue(QLatin1String(key),
                          QString::fromStdString(commands::StoredValue(choices, key)));
    // Writes the file now instead of leaving it to the destructor.
    settings.sync();
}

QString LoadLastFolder() {
    const QVariant value = UserSettings().value(QLatin1String(commands::kLastFolderKey));
    if (value.typeId() != QMetaType::QString) return QString();
    const QString folder = value.toString();
    // A relative path would depend on the folder the program was started in, so "Documents" gives
    // an empty result even where such a folder exists.
    return QFileInfo(folder).isAbsolute() && QFileInfo(folder).isDir() ? folder : QString();
}

// Stores the folder unchecked; LoadLastFolder does the checking, since a folder can vanish between
// two runs.
void SaveLastFolder(const QString& folder) {
    QSettings settings = UserSettings();
    settings.setValue(QLatin1String(commands::kLastFolderKey), folder);
    settings.sync();
}

commands::Choices WithOptions(commands::Choices base, const QStringList& options) {
    // Words apply in the order given, each to what the earlier ones left; base is a copy, so the
    // caller's choices stay as they were.
    for (const QString& word : options) commands::ApplyChoiceOption(word.toStdString(), base);
    return base;
}

SettingsDialog::SettingsDialog(const commands::Choices& choices, QWidget* parent)
    : QDialog(parent) {
    const commands::SettingsTexts texts = commands::SettingsDialogTexts(TranslateForDialog);
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(FromUtf8(texts.title));

    auto* presets = new QGroupBox(FromUtf8(texts.preset_group));
    faster_ = Labelled<QRadioButton>(texts.faster, texts.faster_tip, "Faster");
    normal_ = Labelled<QRadioButton>(texts.normal, texts.normal_tip, "Normal");
    smaller_ = Labelled<QRadioButton>(texts.smaller, texts.smaller_tip, "Smaller");
    auto* presetLayout = new QVBoxLayout(presets);
    // Adding the buttons makes them children of the group box, and radio buttons with one parent
    // exclude each other, so checking one clears the other two.
    for (QRadioButton* button : {faster_, normal_, smaller_}) presetLayout->addWidget(button);
    toTrash_ = Labelled<QCheckBox>(texts.to_trash, texts.to_trash_tip, "ToTrash");
    background_ = Labelled<QCheckBox>(texts.background, texts.background_tip, "Background");
    tarballFolder_ =
        Labelled<QCheckBox>(texts.tarball_folder, texts.tarball_folder_tip, "TarballFolder");

    auto* buttons = new QDialogButtonBox;
    buttons->setObjectName(QStringLiteral("buttonBox"));
    QPushButton* ok = buttons->addButton(FromUtf8(texts.ok), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(FromUtf8(texts.cancel), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("Ok"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    // Enter gives OK from every control; Esc is the dialog's own reject.
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(presets);
    layout->addWidget(toTrash_);
    layout->addWidget(background_);
    layout->addWidget(tarballFolder_);
    layout->addWidget(buttons);
    // Ties the dialog to its layout's size hint: it grows with longer translated texts and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // There is no default branch: a preset without a case would open the dialog with no radio
    // button checked.
    switch (choices.preset) {
        case commands::Preset::kFaster:
            faster_->setChecked(true);
            break;
        case commands::Preset::kSmaller:
            smaller_->setChecked(true);
            break;
        case commands::Preset::kNormal:
            normal_->setChecked(true);
            break;
    }
    toTrash_->setChecked(choices.to_trash);
    background_->setChecked(choices.background);
    tarballFolder_->setChecked(choices.tarball_folder);
}

commands::Choices SettingsDialog::Chosen() const {
    // Anything the dialog has no control for keeps its default value here, not the value the
    // dialog was opened with.
    commands::Choices choices;
    // Normal is not tested: with neither of the other two checked, the preset stays the one a new
    // Choices starts with, so that has to be kNormal for the result to match the dialog.
    if (faster_->isChecked()) choices.preset = commands::Preset::kFaster;
    if (smaller_->isChecked()) choices.preset = commands::Preset::kSmaller;
    choices.to_trash = toTrash_->isChecked();
    choices.background = background_->isChecked();
    choices.tarball_folder = tarballFolder_->isChecked();
    return choices;
}
