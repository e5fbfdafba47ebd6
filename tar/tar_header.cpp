#include <cstring>

#include "tar/tar_reader.hpp"

namespace tar {

namespace {

constexpr std::size_t kChecksumAt = 148;
constexpr std::size_t kChecksumSize = 8;

}  // namespace

bool LooksLikeTar(const unsigned char* data, std::size_t size) {
    if (size < kHeaderSize) return false;
    // The stored checksum: octal digits, with leading spaces and a closing NUL or space.
    std::size_t at = kChecksumAt;
    const std::size_t end = kChecksumAt + kChecksumSize;
    while (at < end && data[at] == ' ') ++at;
    std::uint32_t stored = 0;
    int digits = 0;
    for (; at < end && data[at] >= '0' && data[at] <= '7'; ++at, ++digits)
        stored = stored * 8 + static_cast<std::uint32_t>(data[at] - '0');
    if (digits == 0) return false;
    for (; at < end; ++at)
        if (data[at] != ' ' && data[at] != '\0') return false;
    // The sum is taken with the checksum field as eight spaces.
    std::uint32_t unsigned_sum = 0;
    std::int32_t signed_sum = 0;
    bool all_zero = true;
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
        const unsigned char byte = i >= kChecksumAt && i < end ? ' ' : data[i];
        if (i < kChecksumAt || i >= end) all_zero = all_zero && byte == 0;
        unsigned_sum += byte;
        signed_sum += static_cast<signed char>(byte);
    }
    if (all_zero) return false;
    return stored == unsigned_sum || static_cast<std::int32_t>(stored) == signed_sum;
}

}  // namespace tar
