// Independent ways to read back a gzip file that vendrel wrote: zlib's own gzip decoder (which
// also reports the header fields and what follows the first member) and the program's reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.hpp"

namespace pack_tests {

struct ZlibView {
    bool complete = false;  // one whole member whose CRC-32 and ISIZE matched
    testing_support::Bytes data;
    std::string name;     // FNAME, empty when absent
    std::string comment;  // FCOMMENT, empty when absent
    bool has_name = false;
    bool has_comment = false;
    int os = -1;
    std::uint32_t mtime = 0;
    std::size_t trailing = 0;  // bytes after the first member
};

// Decodes the first member of `gz` with zlib's gzip decoder.
ZlibView read_with_zlib(const testing_support::Bytes& gz);

struct ReaderView {
    std::int32_t status = 0;  // gzip_GetErrorCode after reading to the end (1: all verified)
    testing_support::Bytes data;
    std::string orig_name;
    bool opened = false;
};

// Reads the whole file through the program's own gzip reader.
ReaderView read_with_reader(const std::string& path);

// Exit status of `gzip -t` on the file, and what `gzip -dc` makes of it.
int system_gzip_test(const std::string& path);
testing_support::Bytes system_gzip_decompress(const std::string& path);

// A whole file as text.
std::string read_text(const std::string& path);

// Names of everything in a folder, sorted.
std::vector<std::string> folder_entries(const std::string& folder);

}  // namespace pack_tests
