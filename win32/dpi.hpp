// Pixels at the monitor's DPI. The window is designed at 96 DPI and scaled to the DPI of the
// monitor it is on; the DPI calls of Windows 10 are looked up at run time, so that older systems
// fall back to the system DPI.
#pragma once

#include <windows.h>

namespace win32 {

constexpr UINT kDesignDpi = 96;

// `value` designed at 96 DPI, at `dpi`, rounded to the nearest pixel.
int Scale(int value, UINT dpi);

// The DPI of the monitor `window` is on (the system DPI where Windows cannot tell).
UINT DpiOf(HWND window);
// The DPI of the monitor nearest to `point`.
UINT DpiAt(POINT point);

// The outer size of a window whose client area is `client`, for its style, at `dpi`.
RECT WindowRectFor(RECT client, DWORD style, DWORD ex_style, UINT dpi);

// The system's message font at `points` size for `dpi`.
LOGFONTW MessageFont(UINT dpi, int points);

}  // namespace win32
