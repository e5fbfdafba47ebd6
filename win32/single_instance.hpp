// One window per user session: Explorer starts one process per selected file for a classic verb,
// and every file should land in one queue. The first launch owns a named mutex and its window;
// a later launch with files hands them to that window (WM_COPYDATA) and ends.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win32 {

class SingleInstance {
  public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this launch is the first of the session (its window is to be shown).
    bool First() const { return first_; }

  private:
    HANDLE mutex_ = nullptr;
    bool first_ = true;
};

// Hands `paths` to the running window, waiting a few seconds for it to appear (it may still be
// starting). `kind` is kHandOverAsNamed or kHandOverTest. False when no window took them.
bool HandOver(const std::vector<std::wstring>& paths, ULONG_PTR kind);

}  // namespace win32
