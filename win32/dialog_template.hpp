// A dialog template built in memory (DLGTEMPLATE), for dialogs that need no resource script: the
// header, its strings, then each control, every control aligned to a DWORD.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

namespace win32 {

// Puts a dialog over the middle of its owner, kept within the owner's monitor's work area.
inline void CentreOver(HWND dialog, HWND owner) {
    RECT box;
    RECT over;
    if (owner == nullptr || !::GetWindowRect(dialog, &box) || !::GetWindowRect(owner, &over))
        return;
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    int x = (over.left + over.right - width) / 2;
    int y = (over.top + over.bottom - height) / 2;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &info)) {
        const RECT area = info.rcWork;
        x = std::clamp<int>(x, area.left, std::max<int>(area.left, area.right - width));
        y = std::clamp<int>(y, area.top, std::max<int>(area.top, area.bottom - height));
    }
    ::SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The predefined classes a control may name by number.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

class DialogTemplate {
  public:
    void Word(WORD value) { words_.push_back(value); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Text(const wchar_t* text) {
        for (; *text != L'\0'; ++text) Word(static_cast<WORD>(*text));
        Word(0);
    }
    void Align() {
        if (words_.size() % 2 != 0) Word(0);
    }
    // A control of a predefined class (kButtonClass, kEditClass, kStaticClass), in dialog units.
    void Control(DWORD style, short x, short y, short cx, short cy, WORD id, WORD kind,
                 const wchar_t* text) {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);  // extended style
        for (short value : {x, y, cx, cy}) Word(static_cast<WORD>(value));
        Word(id);
        Word(0xFFFF);
        Word(kind);
        Text(text);
        Word(0);  // no creation data
    }
    // The template as DialogBoxIndirectParamW takes it; valid while this object is unchanged.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  private:
    std::vector<WORD> words_;
};

}  // namespace win32
