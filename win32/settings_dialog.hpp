// The settings dialog ("Einstellungen"): how small the gzip files get (three presets as radio
// buttons, each with what it does written below it), the original to the trash, the work in the
// background, tarballs to their folder; OK (Enter) takes them, Abbrechen (Esc) leaves them as
// they were. Modal: while it is up, a running file waits for it.
#pragma once

#include <windows.h>

#include "commands/choices.hpp"
#include "commands/window_texts.hpp"

namespace win32 {

// Control numbers, for tests that drive the dialog.
enum SettingsId : WORD {
    kSettingsGroup = 201,
    kSettingsFaster = 202,
    kSettingsFasterTip = 203,
    kSettingsNormal = 204,
    kSettingsNormalTip = 205,
    kSettingsSmaller = 206,
    kSettingsSmallerTip = 207,
    kSettingsTrash = 208,
    kSettingsTrashTip = 209,
    kSettingsBackground = 210,
    kSettingsBackgroundTip = 211,
    kSettingsTarball = 212,
    kSettingsTarballTip = 213,
};

// Shows the dialog over `owner` with `choices` set. True when the user chose OK: `choices` then
// holds what the dialog shows; false (Abbrechen, Esc, the close box, the dialog closed unanswered
// or not shown at all) leaves `choices` as it was.
bool ShowSettingsDialog(HWND owner, const commands::SettingsTexts& texts,
                        commands::Choices& choices);

}  // namespace win32
