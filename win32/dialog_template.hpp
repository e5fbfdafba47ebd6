// A dialog template built in memory (DLGTEMPLATE), for dialogs that need no resource script: the
// header, its strings, then each control, every control aligned to a DWORD.
#pragma once

#include <windows.h>

#include <vector>

namespace win32 {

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
