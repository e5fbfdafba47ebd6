// Pure text helpers for paths and fixed text fields. No system calls.
//
// Paths are 8-bit texts. Both separators, slash and backslash, end a folder part, and to
// last_component and strip_extension a drive prefix (one ASCII letter and a colon at the very
// start: "C:") is one too, so a name that came from another system (a Windows path stored in a
// gzip header) is taken apart the same way as a local one. Any other colon belongs to the name:
// "file.txt:stream" is one name, which Linux keeps and Windows mends (windows_safe_name).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Looks only at the last dot, slash or backslash of the path after its drive prefix: if that is
// a dot, the path is cut before it; otherwise it is returned unchanged.
// "archive.tar.gz" -> "archive.tar"; "/my.dir/data" -> "/my.dir/data"; "...gz" -> "..".
std::string strip_extension(std::string_view path);

// The suffixes that mark a gzip file by its name, as gzip names them, longest first: ".tgz" and
// ".taz" stand for ".tar.gz", ".svgz" for ".svg.gz"; the others are simply dropped. Any case.
constexpr std::string_view kGzipSuffixes[] = {".svgz", ".tgz", ".taz", ".gz",
                                              "-gz",   ".z",   "-z",   "_z"};

// The suffix of kGzipSuffixes the last component of `path` ends with (and has more before it),
// or an empty view.
std::string_view gzip_suffix(std::string_view path);

// The name a gzip file's data gets when the file stores none, as gzip gives it: ".tgz" and ".taz"
// become ".tar", ".svgz" becomes ".svg", ".gz", "-gz", ".z", "-z" and "_z" go (in the case they
// are written in); any other name loses its last extension (strip_extension).
// "proj.tgz" -> "proj.tar"; "LOGO.SVGZ" -> "LOGO.SVG"; "a-gz" -> "a"; "x.emz" -> "x".
std::string gzip_stripped_name(std::string_view path);

// Everything after the last slash or backslash and after a drive prefix; the whole text when
// there is neither. "../../notes.txt" -> "notes.txt"; "C:notes.txt" -> "notes.txt";
// "file.txt:stream" -> "file.txt:stream"; "dir/" -> "".
std::string last_component(std::string_view path);

// Everything up to and including the last slash or backslash; empty when there is none. For a
// local path: unlike last_component it keeps a drive prefix out of the folder, so that a Linux
// file "a:x.gz" in the current directory keeps its folder "" and its own name "a:x.gz".
std::string folder_part(std::string_view path);

// The path with " (n)" put before the last extension of its last component, as desktop file
// managers name a second copy: "dir/report.doc" -> "dir/report (1).doc", "a.doc.gz" -> "a.doc
// (1).gz"; a name without an extension, or whose only dot leads it (".profile"), gets it at the
// end.
std::string numbered(std::string_view path, int n);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view text);

// A name stored in a gzip header, as the program's UTF-8: kept as it is when it is valid UTF-8,
// otherwise read as ISO-8859-1, which is what RFC 1952 says the field holds (old Windows tools
// wrote "Grüße.txt" as "Gr\xFC\xDFe.txt").
std::string stored_name_text(std::string_view stored);

// A name (one path component, UTF-8) with every Unicode bidirectional control (U+061C, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069) replaced by '_': they make a file manager show the name
// in another order ("x" U+202E "gpj.exe" looks like "xexe.jpg"), so a program could pass for a
// picture. Everything else stays.
std::string without_bidi_controls(std::string_view name);

// A name (one path component, UTF-8) mended so that Windows creates a file of exactly that name:
// control characters, bidirectional controls (as without_bidi_controls) and < > : " | ? * become
// '_'; trailing dots and spaces (which Windows would
// silently drop) go; a device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, CONIN$, CONOUT$, in
// any case, also with an extension or trailing spaces) gets a leading '_'. Empty when nothing
// usable is left ("", ".", "..", only dots and spaces).
std::string windows_safe_name(std::string_view name);

// The name under which this system creates a file for a stored name component: on Windows
// windows_safe_name, elsewhere without_bidi_controls (there "." and ".." come back as they are,
// for the caller to refuse).
std::string local_file_name(std::string_view name);

// Temporaries beside a file are named ".NAME.XXXXXXXX.tmp": NAME is the file's own last
// component (cut to kTempNameStem bytes, so the whole name stays within what a file system takes)
// and X one of a-z and 0-9. The name's fixed start for the file at `beside`: ".NAME.".
constexpr std::size_t kTempNameStem = 200;
constexpr std::size_t kTempRandomChars = 8;
std::string temp_name_start(std::string_view beside);

// True when `name` (one component) is exactly a temporary's name that starts with `start`.
bool is_temp_name(std::string_view name, std::string_view start);

// Copies at most n - 1 characters of `text` into `field` and always ends it with a NUL.
// Does nothing when n is 0.
void copy_bounded(char* field, std::size_t n, std::string_view text);

// The characters of a fixed field of n characters up to its first NUL, or all n of them.
std::string text_from_field(const char* field, std::size_t n);

}  // namespace platform
