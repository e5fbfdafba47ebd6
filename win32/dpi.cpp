/*
 * Scales sizes, window frames and fonts to a monitor's DPI. Each query first tries a newer Windows
 * function found at run time and falls back to an older call when that function is absent or
 * fails. The pointers are kept in function-local statics, so each lookup happens once, and a null
 * result is remembered too.
 */
#include "win32/dpi.hpp"

#include <shellscalingapi.h>

namespace win32 {

namespace {

// Null when the module or the function is missing. Function must match the real signature and
// calling convention, since the casts remove any check by the compiler.
template <typename Function>
Function Lookup(const wchar_t* module, const char* name) {
    HMODULE handle = ::GetModuleHandleW(module);
    if (handle == nullptr) handle = ::LoadLibraryW(module);  // kept for the process's life
    return handle != nullptr
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(handle, name)))
               : nullptr;
}

// Falls back to 96 when there is no screen context or it reports nothing usable, so callers never
// scale by zero.
UINT SystemDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
    if (screen != nullptr) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

}  // namespace

int Scale(int value, UINT dpi) {
    // A width of 145 at 120 DPI is 145 * 120 / 96 = 181.25, which gives 181.
    return ::MulDiv(value, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

UINT DpiOf(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get = Lookup<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    const UINT dpi = get != nullptr ? get(window) : 0;
    return dpi != 0 ? dpi : SystemDpi();
}

UINT DpiAt(POINT point) {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
    static const auto get = Lookup<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0;
    UINT y = 0;
    if (get != nullptr &&
        SUCCEEDED(
            get(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &x, &y)) &&
        y != 0)
        return y;
    return SystemDpi();
}

RECT WindowRectFor(RECT client, DWORD style, DWORD ex_style, UINT dpi) {
    using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = Lookup<AdjustFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (adjust == nullptr || !adjust(&client, style, FALSE, ex_style, dpi))
        ::AdjustWindowRectEx(&client, style, FALSE, ex_style);
    return client;
}

LOGFONTW MessageFont(UINT dpi, int points) {
    using SpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto spi = Lookup<SpiFn>(L"user32.dll", "SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (spi == nullptr || !spi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi))
        ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    // A negative height asks for the character height without internal leading, which is what a
    // point size means: 9 points at 96 DPI give -12.
    font.lfHeight = -::MulDiv(points, static_cast<int>(dpi), 72);
    // Zero lets the font mapper choose a width that suits the new height.
    font.lfWidth = 0;
    return font;
}

}  // namespace win32
