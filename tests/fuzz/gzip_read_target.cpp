// Our gzip reader against hostile files: whatever the bytes, every gzip_read result keeps the
// reader's contract, the request sizes do not change what comes out, the parallel path (with tiny
// chunks) gives exactly what sequential reading gives, and the outcome agrees with zlib's own
// gzip decoding of the same bytes.
#include <zlib.h>

#include <algorithm>

#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/fuzz_targets.hpp"

namespace zwfuzz {

namespace {

// Enough output to pass many 65,536-byte blocks, little enough to keep each run fast.
constexpr std::size_t kOutputCap = 8u << 20;
constexpr std::size_t kScheduleLength = 64;
constexpr std::int32_t kCommandBlock = 65536;

// Bytes both decodings produced must agree: up to where either stopped, it is the same inflate.
bool same_prefix(const Bytes& a, const Bytes& b) {
    const std::size_t n = std::min(a.size(), b.size());
    return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

void compare_with_zlib(const ReaderResult& ours, const ZlibResult& theirs) {
    FUZZ_CHECK(same_prefix(ours.data, theirs.data));
    if (ours.capped || theirs.capped) return;
    const bool ours_ok = ours.opened && ours.status == Z_STREAM_END;
    if (theirs.ok) {
        FUZZ_CHECK(ours_ok);
        FUZZ_CHECK(ours.data == theirs.data);
    }
    // What we accept that zlib refuses: a header whose own CRC-16 is wrong, which our reader
    // deliberately does not check, and (on ISA-L) a Huffman code set zlib refuses.
    if (ours_ok && !theirs.ok) FUZZ_CHECK(theirs.header_crc_mismatch || theirs.code_set_refused);
}

}  // namespace

int FuzzGzipRead(const std::uint8_t* data, std::size_t size) {
    const Scratch& scratch = Scratch::get();
    const std::string path = scratch.file("in.gz");
    write_whole(path, data, size);
    const int descriptors = descriptor_count();

    Rng rng(crc32(0, data, static_cast<uInt>(size)));
    const ReaderResult varied =
        read_with_reader(path, size, request_sizes(rng, kScheduleLength), kOutputCap);
    const ReaderResult blocks = read_with_reader(path, size, {kCommandBlock}, kOutputCap);
    const std::vector<std::int32_t> schedule = request_sizes(rng, kScheduleLength);
    const ReaderResult sequential = read_with_reader(path, size, schedule, kOutputCap);
    const ReaderResult parallel = read_with_reader(path, size, schedule, kOutputCap, true);
    FUZZ_CHECK(descriptor_count() == descriptors);

    // The request sizes change nothing but how the bytes are cut up.
    // (Where a read fails, the bytes of that last call are not handed out, so only the common
    // part must agree.)
    FUZZ_CHECK(varied.opened == blocks.opened);
    FUZZ_CHECK(same_prefix(varied.data, blocks.data));
    if (!varied.capped && !blocks.capped) {
        FUZZ_CHECK(varied.status == blocks.status);
        if (varied.status == Z_STREAM_END) FUZZ_CHECK(varied.data == blocks.data);
    }
    FUZZ_CHECK(varied.name == blocks.name && varied.comment == blocks.comment);

    // Decoding ahead on threads changes nothing at all: same bytes, same status.
    FUZZ_CHECK(parallel.opened == sequential.opened);
    FUZZ_CHECK(parallel.capped == sequential.capped);
    FUZZ_CHECK(parallel.status == sequential.status);
    FUZZ_CHECK(parallel.trailing == sequential.trailing);
    if (parallel.data != sequential.data) {
        // The one place they may differ: a block whose Huffman code set zlib refuses and ISA-L
        // decodes until it fails. Decoding ahead hands out none of the block the failure falls
        // in and lets zlib settle it; a small request takes the fast engine's bytes as they come,
        // before the failure is known. Either way, nothing zlib makes is missing, and up to
        // where the shorter one stops both are the same bytes.
        const ZlibResult theirs = zlib_inflate_members(data, size, kOutputCap);
        FUZZ_CHECK(parallel.status < 0 && theirs.code_set_refused);
        FUZZ_CHECK(same_prefix(parallel.data, sequential.data));
        FUZZ_CHECK(std::min(parallel.data.size(), sequential.data.size()) >= theirs.data.size());
    }

    compare_with_zlib(blocks, zlib_gunzip(data, size, kOutputCap));
    scratch.clear();
    return 0;
}

}  // namespace zwfuzz
