// The fixed bytes of a gzip member header (RFC 1952, section 2.3), for every part of the reader
// that recognises one. Not part of the module's interface.
#pragma once

#include <cstddef>

namespace gzip::detail {

constexpr unsigned char kId1 = 0x1F;
constexpr unsigned char kId2 = 0x8B;
constexpr unsigned char kMethodDeflate = 8;

constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr unsigned char kFlagsReserved = 0xE0;

// ID1 ID2 CM FLG MTIME(4) XFL OS: what every header has before its optional fields.
constexpr std::size_t kFixedHeaderSize = 10;

}  // namespace gzip::detail
