/*
 * Builds gzip test files in two ways: in memory around a raw deflate stream from zlib, and on disk
 * by running the system's gzip through the shell. In memory, the header comes first, then the
 * deflate data, then the CRC-32 and length of the uncompressed bytes. On disk, the shell
 * redirection decides whether a file is started afresh or gains a further member. Both ways report
 * failures to the running test through GoogleTest.
 */
#include "tests/unpack/gzip_fixture.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>

namespace unpack_test {

namespace {

constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kOsUnix = 3;
// Negative window bits make zlib emit bare deflate data, without a wrapper of its own, because the
// gzip header and trailer are added by hand.
constexpr int kRawWindowBits = -15;
constexpr int kMemLevel = 8;

void put_le32(Bytes& out, std::uint32_t value) {
    // Lowest byte first: 0x11223344 goes out as 44 33 22 11.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

Bytes raw_deflate(const Bytes& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        ADD_FAILURE() << "deflateInit2 failed";
        return {};
    }
    // Room for the worst case lets a single Z_FINISH call complete the stream; the surplus is
    // trimmed afterwards.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytes::value_type*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) ADD_FAILURE() << "deflate did not finish";
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

Bytes gzip_member(const Bytes& data, const std::optional<std::string>& name) {
    Bytes out = {0x1F, 0x8B, Z_DEFLATED, static_cast<unsigned char>(name ? kFlagName : 0)};
    put_le32(out, 0);  // MTIME
    out.push_back(0);  // XFL
    out.push_back(kOsUnix);
    // An empty name still sets the flag and writes just the closing zero; only nullopt leaves the
    // field out.
    if (name) {
        out.insert(out.end(), name->begin(), name->end());
        out.push_back(0);
    }
    const Bytes deflated = raw_deflate(data);
    out.insert(out.end(), deflated.begin(), deflated.end());
    put_le32(out, static_cast<std::uint32_t>(
                      crc32(crc32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size()))));
    put_le32(out, static_cast<std::uint32_t>(data.size()));
    return out;
}

void system_gzip(const std::string& source, const std::string& target, bool store_name,
                 bool append) {
    using testing_support::shell_quote;
    const std::string command = std::string("gzip -c ") + (store_name ? "" : "-n ") +
                                shell_quote(source) + (append ? " >> " : " > ") +
                                shell_quote(target);
    // A failed ASSERT returns from this function only, so the calling test runs on.
    ASSERT_EQ(testing_support::run(command), 0) << command;
}

}  // namespace unpack_test
