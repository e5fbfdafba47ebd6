// Pure text helpers for paths and fixed text fields. No system calls.
//
// Paths are 8-bit texts. Both separators, slash and backslash, and a drive colon end a folder
// part, so a name that came from another system (a Windows path stored in a gzip header) is
// taken apart the same way as a local one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Looks only at the last of the characters dot, slash, backslash and drive colon in the whole
// path: if that is a dot, the path is cut before it; otherwise it is returned unchanged.
// "archive.tar.gz" -> "archive.tar"; "/my.dir/data" -> "/my.dir/data".
std::string strip_extension(std::string_view path);

// Everything after the last slash, backslash or colon; the whole text when there is none.
// "../../notes.txt" -> "notes.txt"; "C:notes.txt" -> "notes.txt"; "dir/" -> "".
std::string last_component(std::string_view path);

// Everything up to and including the last slash or backslash; empty when there is none.
std::string folder_part(std::string_view path);

// The path with " (n)" put before the last extension of its last component, as desktop file
// managers name a second copy: "dir/report.doc" -> "dir/report (1).doc", "a.doc.gz" -> "a.doc
// (1).gz"; a name without an extension, or whose only dot leads it (".profile"), gets it at the
// end.
std::string numbered(std::string_view path, int n);

// Copies at most n - 1 characters of `text` into `field` and always ends it with a NUL.
// Does nothing when n is 0.
void copy_bounded(char* field, std::size_t n, std::string_view text);

// The characters of a fixed field of n characters up to its first NUL, or all n of them.
std::string text_from_field(const char* field, std::size_t n);

}  // namespace platform
