// The batch's closing message when it has a list of files: a resizable dialog of its own with the
// summary above and the list in a read-only text field that scrolls, at least twelve lines tall
// at its first size. Enter and Esc close it (also from inside the list); the list can be tabbed
// into, scrolled with the keys and its lines copied.
#pragma once

#include <windows.h>

#include "commands/batch.hpp"

namespace win32 {

// Control numbers, for tests that read the box.
constexpr int kSummaryIcon = 20;
constexpr int kSummaryText = 21;
constexpr int kSummaryList = 22;

// Shows `message` modal to `owner` and returns once it was closed. False when the dialog could
// not be made (the caller then shows the message another way).
bool ShowSummaryBox(HWND owner, const commands::BatchMessage& message);

}  // namespace win32
