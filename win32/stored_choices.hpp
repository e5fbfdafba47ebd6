// The user's choices kept in the registry, HKCU\Software\Zwingel: one string value (REG_SZ) per
// choice, under the names and with the texts of commands/choices.hpp. The uninstaller removes the
// key.
#pragma once

#include "commands/choices.hpp"

namespace win32 {

// The registry key under HKEY_CURRENT_USER.
constexpr const wchar_t* kChoicesKey = L"Software\\Zwingel";

// The stored choices. Never fails: a missing key or value, a value of another type, one too long
// or with an unknown text gives that choice's default.
commands::Choices ReadStoredChoices();

// Stores all three choices; false when the key could not be made or a value not written (the
// choices then still hold for this run).
bool StoreChoices(const commands::Choices& choices);

}  // namespace win32
