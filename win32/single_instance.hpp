// One window per user session: Explorer starts one process per selected file for a classic verb,
// and every file should land in one queue. The first launch owns a named mutex for its whole life
// and shows the window; a later launch hands its files to that window (WM_COPYDATA), or none,
// which brings the window forward, and ends.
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

    // True when this launch owns the session's window (it is the first, or the first has ended).
    bool First() const { return owner_; }

    // Hands `paths` to the running window, waiting for it while it starts. `kind` is
    // HandOverKind(...): the files to check or to work by name, with this launch's choice
    // options. False when no window took them: then the running
    // launch has ended meanwhile and this one owns the window now (First() is true), or none
    // answered in ten seconds.
    bool HandOver(const std::vector<std::wstring>& paths, ULONG_PTR kind);

  private:
    HANDLE mutex_ = nullptr;
    bool owner_ = true;
};

}  // namespace win32
