#include "win32/stored_choices.hpp"

#include <windows.h>

#include <string>

#include "platform/wide_path_win.hpp"

namespace win32 {

namespace {

using platform::to_utf8;
using platform::to_wide;

// Longer than any text a choice is kept as: a longer value is garbage and gives the default.
constexpr DWORD kLongestValue = 64;

class Key {
  public:
    Key() = default;
    ~Key() {
        if (key_ != nullptr) ::RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

// The value's text, or an empty text where it is missing, of another type or too long.
std::string ReadValue(HKEY key, const char* name) {
    wchar_t text[kLongestValue + 1] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t);
    // RRF_RT_REG_SZ: a DWORD or binary value under the name is refused, not read as text.
    const LSTATUS status =
        ::RegGetValueW(key, nullptr, to_wide(name).c_str(), RRF_RT_REG_SZ, nullptr, text, &size);
    if (status != ERROR_SUCCESS) return {};
    return to_utf8(text);
}

}  // namespace

commands::Choices ReadStoredChoices() {
    Key key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kChoicesKey, 0, KEY_QUERY_VALUE, key.out()) !=
        ERROR_SUCCESS)
        return {};
    return commands::StoredChoices([&key](const char* name) { return ReadValue(key.get(), name); });
}

bool StoreChoices(const commands::Choices& choices) {
    Key key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kChoicesKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE, nullptr, key.out(), nullptr) != ERROR_SUCCESS)
        return false;
    bool stored = true;
    for (const char* name : {commands::kPresetKey, commands::kTrashKey, commands::kBackgroundKey,
                             commands::kTarballFolderKey}) {
        const std::wstring value = to_wide(commands::StoredValue(choices, name));
        const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        stored = ::RegSetValueExW(key.get(), to_wide(name).c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(value.c_str()),
                                  bytes) == ERROR_SUCCESS &&
                 stored;
    }
    return stored;
}

}  // namespace win32
