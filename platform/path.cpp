/*
 * Works on path and file names purely as text, without asking the file system anything. One group
 * splits a path at its last component and rebuilds it with another ending, a number or a
 * temporary-name pattern. Another turns a name from outside into one the local system can hold:
 * the bytes become UTF-8 through one function, and separate ones replace what would mislead or be
 * refused. The last pair moves text into and out of fixed-size char fields. Only constant tables
 * are shared, so calls do not affect each other.
 */
#include "platform/path.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr std::string_view kFolderEnds = "/\\";
constexpr std::string_view kWindowsForbidden = "<>:\"|?*";
constexpr char kReplacement = '_';
constexpr unsigned char kFirstPrintable = 0x20;
// Reserved names of Windows devices; a digit-numbered one also with the superscripts ¹ ² ³.
constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                      "NUL", "CONIN$", "CONOUT$"};
constexpr std::array<std::string_view, 2> kNumberedDevices = {"COM", "LPT"};
constexpr std::array<std::string_view, 3> kSuperscriptDigits = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
// The Unicode bidirectional controls in UTF-8: ALM, LRM, RLM, LRE-RLO, LRI-PDI.
constexpr std::array<std::string_view, 12> kBidiControls = {
    "\xD8\x9C",     "\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC",
    "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9"};

// 2 when `path` begins with a drive prefix ("C:"), else 0.
std::size_t drive_prefix_length(std::string_view path) {
    // Tested on every platform, not just Windows, so "C:a.gz" has the last component "a.gz" on
    // POSIX too.
    const bool letter =
        !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

// Where the last component of `path` begins.
std::size_t name_start(std::string_view path) {
    const auto last = path.find_last_of(kFolderEnds);
    // A path ending in a separator gives its own length here, so callers taking substr from this
    // point get an empty name, not an exception.
    return last == std::string_view::npos ? drive_prefix_length(path) : last + 1;
}

// Changes only the bytes a to z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through intact.
std::string upper_ascii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Windows takes the part before the first dot, with trailing spaces gone, as the device name.
bool is_device_name(std::string_view name) {
    // "con .txt" gives the stem "con ", then "con", and matches CON. Without a dot, find returns
    // npos and the whole name is the stem.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    const std::string upper = upper_ascii(stem);
    for (std::string_view device : kDevices)
        if (upper == device) return true;
    for (std::string_view device : kNumberedDevices) {
        if (!upper.starts_with(device)) continue;
        const std::string_view number = std::string_view(upper).substr(device.size());
        // Exactly one digit from 1 to 9 counts: COM1 is a device, COM0 and COM10 are not. The
        // superscripts take two bytes each in UTF-8, so they need the comparison below.
        if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
        for (std::string_view digit : kSuperscriptDigits)
            if (number == digit) return true;
    }
    return false;
}

}  // namespace

std::string strip_extension(std::string_view path) {
    const auto dot = path.rfind('.');
    // A dot before the last component belongs to a folder: in "v1.2/data" the dot is at 2 and the
    // name starts at 5, so the path stays whole.
    if (dot == std::string_view::npos || dot < name_start(path)) return std::string(path);
    return std::string(path.substr(0, dot));
}

// The result is a view into `path`, in the case it has there, and is valid only as long as that
// text lives. Empty means no suffix matched.
std::string_view gzip_suffix(std::string_view path) {
    const std::string_view name = path.substr(name_start(path));
    for (std::string_view suffix : kGzipSuffixes) {
        // Something must remain before the suffix, so a file named just ".gz" is not taken as
        // having one.
        if (name.size() <= suffix.size()) continue;
        const std::string_view end = name.substr(name.size() - suffix.size());
        if (upper_ascii(end) == upper_ascii(suffix)) return end;
    }
    return {};
}

std::string gzip_stripped_name(std::string_view path) {
    const std::string_view suffix = gzip_suffix(path);
    if (suffix.empty()) return strip_extension(path);
    const std::string_view stem = path.substr(0, path.size() - suffix.size());
    const std::string upper = upper_ascii(suffix);
    // ".tgz" -> ".tar", ".taz" -> ".tar", ".svgz" -> ".svg", each letter in the case it had.
    const auto letter = [&](std::size_t at, char lower) {
        return suffix[at] >= 'A' && suffix[at] <= 'Z' ? static_cast<char>(lower - 'a' + 'A')
                                                      : lower;
    };
    // For ".TgZ" this keeps the T, turns g into a and Z into R, giving ".TaR".
    if (upper == ".TGZ" || upper == ".TAZ")
        return std::string(stem) + '.' + suffix[1] + letter(2, 'a') + letter(3, 'r');
    if (upper == ".SVGZ") return std::string(stem) + std::string(suffix.substr(0, 4));
    return std::string(stem);
}

std::string last_component(std::string_view path) {
    return std::string(path.substr(name_start(path)));
}

std::string numbered(std::string_view path, int n) {
    const std::string folder = folder_part(path);
    const std::string name(path.substr(folder.size()));
    const std::string mark = " (" + std::to_string(n) + ")";
    const auto dot = name.find_last_of('.');
    // A leading dot marks no extension: ".profile" with 2 becomes ".profile (2)", while
    // "a/b.tar.gz" becomes "a/b.tar (2).gz".
    if (dot == std::string::npos || dot == 0) return folder + name + mark;
    return folder + name.substr(0, dot) + mark + name.substr(dot);
}

std::string folder_part(std::string_view path) {
    const auto last = path.find_last_of(kFolderEnds);
    if (last == std::string_view::npos) return {};
    // The separator is kept, so this part followed by the rest is the path again, which numbered
    // relies on.
    return std::string(path.substr(0, last + 1));
}

std::string temp_name_start(std::string_view beside) {
    return "." + last_component(beside).substr(0, kTempNameStem) + ".";
}

bool is_temp_name(std::string_view name, std::string_view start) {
    constexpr std::string_view kEnd = ".tmp";
    // The exact length is checked first, which keeps every substr below in range and leaves
    // precisely kTempRandomChars characters between start and end.
    if (name.size() != start.size() + kTempRandomChars + kEnd.size()) return false;
    if (name.substr(0, start.size()) != start) return false;
    if (name.substr(name.size() - kEnd.size()) != kEnd) return false;
    const std::string_view random = name.substr(start.size(), kTempRandomChars);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        std::uint32_t value;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
        } else {
            return false;
        }
        // Since i is below the size, the subtraction cannot wrap; a sequence cut off by the end of
        // the text is refused before its bytes are read.
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            value = (value << 6) | (next & 0x3F);
        }
        // Indexed by sequence length. A smaller value is an overlong form: C0 80 decodes to 0,
        // below 0x80, and is refused, as are surrogates and values past 0x10FFFF.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string stored_name_text(std::string_view stored) {
    if (valid_utf8(stored)) return std::string(stored);
    // Each ISO-8859-1 byte is the code point of the same number.
    std::string text;
    text.reserve(stored.size() * 2);
    for (char c : stored) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            // Byte E9 becomes C3 A9: the top two bits go into the lead byte, the low six into the
            // continuation. Two bytes is the most one input byte yields, hence the reserve above.
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

std::string without_bidi_controls(std::string_view name) {
    std::string kept;
    kept.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        const std::string_view rest = name.substr(i);
        const auto control =
            std::find_if(kBidiControls.begin(), kBidiControls.end(),
                         [rest](std::string_view c) { return rest.starts_with(c); });
        if (control != kBidiControls.end()) {
            // The whole two- or three-byte control becomes one replacement character, so no stray
            // continuation bytes are left to break the UTF-8.
            kept.push_back(kReplacement);
            i += control->size();
        } else {
            kept.push_back(name[i]);
            ++i;
        }
    }
    return kept;
}

std::string windows_safe_name(std::string_view name) {
    std::string safe;
    safe.reserve(name.size() + 1);
    for (char c : without_bidi_controls(name)) {
        const bool control = static_cast<unsigned char>(c) < kFirstPrintable;
        safe.push_back(control || kWindowsForbidden.find(c) != std::string_view::npos ? kReplacement
                                                                                      : c);
    }
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
    // A name of nothing but dots and spaces ends up empty, and callers must be ready for that.
    if (safe.empty()) return {};
    // Checked after trimming, because "CON." only becomes "CON" then; the result is "_CON".
    if (is_device_name(safe)) safe.insert(safe.begin(), kReplacement);
    return safe;
}

std::string local_file_name(std::string_view name) {
#if defined(_WIN32)
    return windows_safe_name(name);
#else
    return without_bidi_controls(name);
#endif
}

void copy_bounded(char* field, std::size_t n, std::string_view text) {
    if (n == 0) return;
    // One byte is kept for the terminator: "abcdef" into a field of 4 is stored as "abc" and a
    // NUL. Bytes after the terminator are left as they were.
    const std::size_t count = text.size() < n - 1 ? text.size() : n - 1;
    std::memcpy(field, text.data(), count);
    field[count] = '\0';
}

std::string text_from_field(const char* field, std::size_t n) {
    const void* nul = std::memchr(field, '\0', n);
    // A field filled to its last byte has no NUL, and then all n bytes are the text.
    const std::size_t count = nul ? static_cast<const char*>(nul) - field : n;
    return std::string(field, count);
}

}  // namespace platform
