// Building gzip files for tests: a header builder and raw deflate from zlib, so every odd header
// and broken trailer can be made exactly.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

#include "tests/support/test_support.hpp"

namespace gzip_fixtures {

using testing_support::Bytes;

enum Flag : unsigned char {
    kText = 0x01,
    kHeaderCrc = 0x02,
    kExtra = 0x04,
    kName = 0x08,
    kComment = 0x10,
};

struct Header {
    unsigned char id1 = 0x1F;
    unsigned char id2 = 0x8B;
    unsigned char method = 8;
    unsigned char flags = 0;
    std::uint32_t mtime = 0x12345678;
    unsigned char xfl = 0;
    unsigned char os = 3;
    Bytes extra;
    std::string name;
    std::string comment;
};

Bytes header_bytes(const Header& header);

// Raw deflate of `data` (no wrapper). `level` 0 gives stored blocks.
Bytes deflate_raw(const Bytes& data, int level = Z_DEFAULT_COMPRESSION);

void append_word(Bytes& out, std::uint32_t word);

std::uint32_t crc_of(const Bytes& data);

// A whole member: header, deflate data, CRC-32 and ISIZE.
Bytes member(const Bytes& data, const Header& header = {}, int level = Z_DEFAULT_COMPRESSION);

void append(Bytes& out, const Bytes& more);

}  // namespace gzip_fixtures
