// The window's question and message boxes: an icon, the text broken into lines by the commands'
// line breaking (a file name never breaks in its middle), an optional tick box and a row of
// buttons each as wide as its text needs at the dialog's DPI, the box centred over its owner.
// A task dialog decides its buttons' widths and its lines itself and cannot promise either.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win32 {

// Control numbers, for tests that read the box.
constexpr int kMessageIcon = 30;
constexpr int kMessageText = 31;
constexpr int kMessageTick = 32;

struct BoxButton {
    int id;
    std::string text;  // UTF-8, '&' before its key letter
};

struct BoxContent {
    LPCWSTR icon = IDI_INFORMATION;  // a system icon
    std::string text;                // UTF-8; '\n' ends a paragraph
    std::vector<std::string> names;  // file names in `text`, kept whole on a line
    std::string list;                // entries, one a line, laid out under the text; may be empty
    std::vector<BoxButton> buttons;  // left to right
    int default_id = IDOK;           // Enter
    int cancel_id = IDCANCEL;        // Esc and the close box
    std::string tick;                // the tick box's text; none when empty
};

// Shows the box modal to `owner` and gives the id of the button chosen (`cancel_id` for Esc);
// `ticked` (when not null) says whether the tick box was ticked. -1 when no box could be made.
int ShowMessageBox(HWND owner, const BoxContent& content, bool* ticked);

}  // namespace win32
