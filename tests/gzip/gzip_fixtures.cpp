/*
 * Assembles gzip members in memory from a Header and plain data. header_bytes writes the fields as
 * given, deflate_raw compresses without a wrapper, and member joins the two and adds the trailer.
 * No field is checked, so a wrong magic byte, method or reserved flag lands in the bytes as asked.
 */
#include "tests/gzip/gzip_fixtures.hpp"

#include <gtest/gtest.h>

namespace gzip_fixtures {

void append_word(Bytes& out, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(word >> shift));
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

Bytes header_bytes(const Header& h) {
    Bytes out = {h.id1, h.id2, h.method, h.flags};
    append_word(out, h.mtime);
    out.push_back(h.xfl);
    out.push_back(h.os);
    // The flag alone decides whether an optional field is written: a name without kName is left
    // out, and kName with an empty name still writes its NUL.
    if (h.flags & kExtra) {
        out.push_back(static_cast<unsigned char>(h.extra.size()));
        out.push_back(static_cast<unsigned char>(h.extra.size() >> 8));
        append(out, h.extra);
    }
    if (h.flags & kName) {
        out.insert(out.end(), h.name.begin(), h.name.end());
        out.push_back(0);
    }
    if (h.flags & kComment) {
        out.insert(out.end(), h.comment.begin(), h.comment.end());
        out.push_back(0);
    }
    // The low 16 bits of the CRC-32 over the header so far, so this must stay after the other
    // fields.
    if (h.flags & kHeaderCrc) {
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, out.data(), static_cast<uInt>(out.size())));
        out.push_back(static_cast<unsigned char>(crc));
        out.push_back(static_cast<unsigned char>(crc >> 8));
    }
    return out;
}

Bytes deflate_raw(const Bytes& data, int level) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Room for the worst case, so that the single Z_FINISH call below can end the stream.
    Bytes out(deflateBound(&s, static_cast<uLong>(data.size())) + 16);
    s.next_in = const_cast<Bytes::value_type*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

std::uint32_t crc_of(const Bytes& data) {
    return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

Bytes member(const Bytes& data, const Header& header, int level) {
    Bytes out = header_bytes(header);
    append(out, deflate_raw(data, level));
    append_word(out, crc_of(data));
    append_word(out, static_cast<std::uint32_t>(data.size()));
    return out;
}

}  // namespace gzip_fixtures
