// The shared test helpers on Windows. Paths are UTF-8, as everywhere in the program; they reach
// the system through std::filesystem's wide paths. FileSizeLimit and open_descriptor_count have
// no Windows form: the suites that use them are not built there.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "tests/support/test_support.hpp"

namespace testing_support {

namespace {

// The generic form has forward slashes, matching the "/" that TempDir::file() adds. The UTF-8
// bytes are copied unchanged from char8_t to char.
std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

// Absolute paths in the \\?\ form, so that the tests' own file calls pass 260 characters too.
std::filesystem::path fs_path(const std::string& utf8) {
    // Going through u8string makes the path decode the bytes as UTF-8 instead of the ANSI code
    // page.
    std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
    path.make_preferred();
    const std::wstring& text = path.native();
    // "C:/a/b" becomes "\\?\C:\a\b". Relative and network paths stay without the prefix, and so
    // does a path that already has it, since its second character is no colon.
    if (text.size() > 2 && text[1] == L':' && text[2] == L'\\')
        return std::filesystem::path(L"\\\\?\\" + text);
    return path;
}

TempDir::TempDir() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("zwingel-test-" + std::to_string(random()));
        std::error_code error;
        // True only when this call made the folder. A name already taken gives false, so the loop
        // draws another number and never adopts a folder that someone else owns.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = utf8_of(candidate);
            return;
        }
    }
    ADD_FAILURE() << "cannot make a scratch folder";
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Read-only files (some tests make them) refuse removal until they may be written again.
    std::filesystem::recursive_directory_iterator entry(fs_path(path_), ignored);
    // The walk stops at the first error, because increment and permissions share `ignored`; a
    // folder that cannot be opened ends it at once.
    for (; !ignored && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(ignored))
        std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    ignored.clear();
    // The error_code overload keeps file system errors from throwing out of the destructor.
    std::filesystem::remove_all(fs_path(path_), ignored);
}

bool file_exists(const std::string& path) {
    std::error_code error;
    // Looks at a link itself, not its target, so a dangling link counts as existing.
    return std::filesystem::symlink_status(fs_path(path), error).type() !=
           std::filesystem::file_type::not_found;
}

int run(const std::string& command, std::string* output) {
    // Binary mode matters for output such as gzip data: text mode would turn \r\n into \n and
    // could take a 0x1A byte for the end.
    FILE* pipe = ::_popen(command.c_str(), "rb");
    if (!pipe) return -1;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        if (output) output->append(chunk, n);
    // _pclose already gives the exit status itself, so nothing has to be unpacked as with the
    // POSIX wait status.
    return ::_pclose(pipe);
}

// Double quotes are what the Windows command interpreter understands. File names there cannot
// contain one, so a path needs no escaping inside.
std::string shell_quote(const std::string& text) {
    return "\"" + text + "\"";
}

std::string wine_trash() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !::GetProcAddress(ntdll, "wine_get_version")) return {};
    // Wine hands the Unix environment on, but the home only as WINEHOMEDIR, `\??\Z:\home\...`.
    std::string trash;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        trash = std::string("Z:") + data + "/Trash";  // Wine's drive Z: is the Unix root
    } else if (const char* home = std::getenv("WINEHOMEDIR")) {
        std::string path = home;
        if (path.rfind("\\??\\", 0) == 0) path = path.substr(4);
        trash = path + "/.local/share/Trash";
    } else {
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(fs_path(trash + "/files"), error);
    std::filesystem::create_directories(fs_path(trash + "/info"), error);
    return trash;
}

}  // namespace testing_support
