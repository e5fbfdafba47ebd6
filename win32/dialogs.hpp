// The window's dialogs: the Windows file dialog, and task dialogs for the existing-output
// question, the quit question and the batch's closing message. Each is modal to `owner` and
// returns when the user has answered.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "commands/batch.hpp"
#include "commands/progress_surface.hpp"
#include "commands/window_texts.hpp"

namespace win32 {

// Files chosen in the open dialog (several at once), opening in the folder of `last` (the file
// chosen last) when it is not empty, with its name filled in when `offer_last`. Empty when the
// user cancelled. With `folders` (the compress dialog), a button of the dialog opens the folder
// dialog instead, where folders are chosen (several at once): then those come back.
std::vector<std::wstring> ChooseFiles(HWND owner, const commands::OpenDialogTexts& texts,
                                      const std::wstring& last, bool offer_last,
                                      const commands::FolderPickTexts* folders = nullptr);

// Replace / keep both (the default) / cancel; with the "for all further files" box when
// `offer_for_all`.
commands::ExistingAnswer AskExisting(HWND owner, const commands::ExistingQuestion& texts,
                                     bool offer_for_all, bool& for_all);

// True when the user chooses to stop the work and quit.
bool AskToQuit(HWND owner, const commands::QuitQuestion& texts);

// The batch's closing message, with its icon; with a list of files, in the summary box.
void ShowBatchMessage(HWND owner, const commands::BatchMessage& message);

}  // namespace win32
