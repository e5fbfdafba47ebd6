// One deflate stream decoded in chunks on many threads (gzip/chunked_inflate.hpp): files of every
// producer at hand, and streams made here with zlib's flushes and strategies, read byte for byte
// on 1 to 16 threads with small chunks, so that every file crosses many chunk seams; a false
// block start planted inside a stored block is found by the search and never used; damaged and
// cut files give the sequential reader's bytes and status.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gzip/chunked_inflate.hpp"
#include "gzip/deflate_chunk.hpp"
#include "gzip/deflate_span.hpp"
#include "gzip/gzip.hpp"
#include "gzip/inflate_engine.hpp"
#include "gzip/parallel_inflate.hpp"
#include "tests/gzip/gzip_fixtures.hpp"

using namespace gzip_fixtures;
using testing_support::make_data;
using testing_support::read_file;
using testing_support::run;
using testing_support::shell_quote;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

constexpr std::size_t kSpan = 16 << 10;

// Random words: compresses like prose.
Bytes text(std::size_t size, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<std::string> words(3000);
    for (auto& word : words) {
        const std::size_t length = 2 + engine() % 8;
        for (std::size_t i = 0; i < length; ++i) word += static_cast<char>('a' + engine() % 26);
    }
    Bytes data;
    while (data.size() < size) {
        const std::string& word = words[engine() % words.size()];
        data.insert(data.end(), word.begin(), word.end());
        data.push_back(engine() % 12 == 0 ? '\n' : ' ');
    }
    data.resize(size);
    return data;
}

// Text, then stretches of random bytes repeated at exactly 32 KiB: a compressor with the full
// window (libdeflate) refers back the whole distance, across every chunk seam.
Bytes mixed(std::size_t size) {
    Bytes data = text(size / 2, 7);
    std::mt19937 engine(9);
    Bytes random(32768);
    for (auto& b : random) b = static_cast<unsigned char>(engine());
    while (data.size() < size) append(data, random);
    Bytes binary = make_data(size / 4, true, 3);
    append(data, binary);
    return data;
}

// gzip of `data` with zlib's deflate, flushing every `flush_every` bytes with `flush`.
Bytes zlib_gzip(const Bytes& data, int level, int strategy, std::size_t flush_every, int flush) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, 31, 8, strategy), Z_OK);
    Bytes out(deflateBound(&s, data.size()) + data.size() / 100 + 4096);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t n = std::min(flush_every, data.size() - at);
        s.next_in = const_cast<unsigned char*>(data.data() + at);
        s.avail_in = static_cast<uInt>(n);
        at += n;
        EXPECT_EQ(deflate(&s, at == data.size() ? Z_FINISH : flush),
                  at == data.size() ? Z_STREAM_END : Z_OK);
    }
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

struct Reading {
    Bytes data;
    std::int32_t status = 0;
    std::uint64_t chunks = 0;  // chunks the many-thread path handed out
};

gzip::detail::ParallelParams chunked_params(unsigned threads) {
    gzip::detail::ParallelParams params;
    // The reader's threads: enough that the stream takes `threads` chunk workers.
    params.workers = threads < 2 ? 0 : 16;
    params.min_remaining = 0;
    params.stream_workers = threads;
    params.stream_min_input = 0;
    params.stream_span = kSpan;
    params.stream_max_ratio = 0;
    return params;
}

// With `keep_after_first_read`, the stream is kept on one thread after the first read, as the
// tarball layer does.
Reading read_gzip(const std::string& path, const gzip::detail::ParallelParams& params,
                  bool keep_after_first_read = false) {
    Reading result;
    gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), 0);
    EXPECT_NE(handle, nullptr);
    if (!handle) return result;
    gzip::detail::set_parallel_params(handle, params);
    Bytes block(100000);
    while (true) {
        const std::int32_t n =
            gzip::gzip_read(handle, block.data(), static_cast<std::int32_t>(block.size()));
        if (n <= 0) break;
        result.data.insert(result.data.end(), block.begin(), block.begin() + n);
        if (gzip::gzip_GetErrorCode(handle) != Z_OK) break;
        if (keep_after_first_read) gzip::gzip_KeepStreamOnOneThread(handle);
        keep_after_first_read = false;
    }
    result.status = gzip::gzip_GetErrorCode(handle);
    result.chunks = gzip::detail::stream_chunks_used(handle);
    gzip::gzip_close(handle);
    return result;
}

struct Direct {
    Bytes data;
    std::int32_t status = 0;
    std::uint64_t used = 0;
    gzip::detail::ChunkedStats stats;
};

// The chunked decoder alone, on the deflate stream at `offset` of the file.
Direct decode_direct(const std::string& path, std::uint64_t offset, unsigned workers,
                     std::size_t span = kSpan) {
    Direct result;
    platform::File file = platform::open_existing(path, 0);
    EXPECT_TRUE(file.valid());
    gzip::detail::ChunkedParams params;
    params.workers = workers;
    params.span = span;
    params.tail = std::max<std::size_t>(64 << 10, span);
    params.wide_cap = 256 << 10;
    params.narrow_cap = 1 << 20;
    auto chunked = gzip::detail::ChunkedAhead::start(file, offset, nullptr, 0, params);
    EXPECT_NE(chunked, nullptr);
    if (!chunked) return result;
    while (const gzip::detail::AheadBlock* block = chunked->next()) {
        EXPECT_FALSE(block->failed);
        if (block->has_crc) {
            EXPECT_EQ(block->crc, gzip::detail::crc32_update(0, block->data, block->size));
        }
        result.data.insert(result.data.end(), block->data, block->data + block->size);
        chunked->release();
    }
    result.status = chunked->status();
    result.used = chunked->used_in();
    result.stats = chunked->stats();
    return result;
}

struct Producer {
    std::string name;
    std::string command;       // shell words that write the gzip file of stdin (or {in}) to stdout
    std::size_t size;          // bytes of input
    std::size_t span = kSpan;  // igzip writes blocks larger than a small chunk
    std::uint64_t min_used = 3;  // chunks used (speculation pays); igzip -0 writes one block
};

class ChunkedProducers : public testing::Test {
  protected:
    TempDir dir_;
    std::string path(const std::string& name) { return dir_.path() + "/" + name; }
};

TEST_F(ChunkedProducers, EveryProducerByteForByteOnOneToSixteenThreads) {
    const std::vector<Producer> tools = {
        {"gzip -1", "gzip -1 -c", 1500000},
        {"gzip -6", "gzip -6 -c", 1500000},
        {"gzip -9", "gzip -9 -c", 1500000},
        {"pigz", "pigz -6 -c -p 4", 1500000},
        {"libdeflate -6", "libdeflate-gzip -6 -c", 1500000},
        {"libdeflate -12", "libdeflate-gzip -12 -c", 1000000},
        {"igzip -0", "igzip -0 -c", 1500000, kSpan, 0},
        {"igzip -3", "igzip -3 -c", 1500000, 128 << 10, 2},
        {"zopfli", "zopfli -c --i1 {in}", 300000, kSpan, 2},
        {"busybox", "busybox gzip -c", 1500000},
    };
    struct Case {
        std::string name;
        Bytes original;
        Bytes file;
        std::size_t span = kSpan;
        std::uint64_t min_used = 3;
        bool pieces = false;  // independent pieces or members: the reader's pieces path takes it
        std::size_t first_member = 0;  // deflate bytes of the first member, where there are more
    };
    std::vector<Case> cases;
    for (const Producer& tool : tools) {
        const std::string program = tool.command.substr(0, tool.command.find(' '));
        if (run("command -v " + program + " >/dev/null") != 0) {
            ADD_FAILURE() << program << " is not installed (scripts/install-deps.sh)";
            continue;
        }
        Bytes original = mixed(tool.size);
        write_file(path("in"), original);
        const std::string in = shell_quote(path("in"));
        const std::size_t slot = tool.command.find("{in}");
        const std::string command = slot == std::string::npos ? tool.command + " < " + in
                                                              : tool.command.substr(0, slot) + in;
        ASSERT_EQ(run(command + " > " + shell_quote(path("out.gz"))), 0) << tool.name;
        ASSERT_GT(read_file(path("out.gz")).size(), 18u) << tool.name;
        cases.push_back({tool.name, original, read_file(path("out.gz")), tool.span, tool.min_used});
    }
    const Bytes data = mixed(1200000);
    cases.push_back(
        {"zlib sync flush", data, zlib_gzip(data, 6, Z_DEFAULT_STRATEGY, 70000, Z_SYNC_FLUSH)});
    cases.push_back({"zlib full flush", data,
                     zlib_gzip(data, 6, Z_DEFAULT_STRATEGY, 70000, Z_FULL_FLUSH), kSpan, 3, true});
    cases.push_back({"zlib fixed", data, zlib_gzip(data, 6, Z_FIXED, 1 << 30, Z_NO_FLUSH)});
    cases.push_back(
        {"zlib stored", data, zlib_gzip(data, 0, Z_DEFAULT_STRATEGY, 1 << 30, Z_NO_FLUSH)});
    cases.push_back(
        {"zlib huffman only", data, zlib_gzip(data, 6, Z_HUFFMAN_ONLY, 1 << 30, Z_NO_FLUSH)});
    // Members of about 120 and 400 KB compressed, so member ends fall inside chunks.
    {
        const Bytes first = text(300000, 11), second = mixed(900000);
        Bytes both = first;
        append(both, second);
        Bytes file = zlib_gzip(first, 6, Z_DEFAULT_STRATEGY, 1 << 30, Z_NO_FLUSH);
        const std::size_t first_member = file.size() - 18;
        append(file, zlib_gzip(second, 9, Z_DEFAULT_STRATEGY, 1 << 30, Z_NO_FLUSH));
        append(file, zlib_gzip(first, 1, Z_DEFAULT_STRATEGY, 1 << 30, Z_NO_FLUSH));
        append(both, first);
        cases.push_back({"three members", both, file, kSpan, 3, true, first_member});
    }
    std::uint64_t fast = 0;  // chunks whose part after the markers went to the fast engine
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path("case.gz"), c.file);
        // The decoder alone on the first member: every chunk proven, the stream's end exact.
        const std::size_t header = gzip::detail::member_header_length(c.file.data(), 64);
        ASSERT_GT(header, 0u);
        for (const unsigned workers : {1u, 3u, 16u}) {
            const Direct direct = decode_direct(path("case.gz"), header, workers, c.span);
            EXPECT_EQ(direct.status, Z_STREAM_END);
            // A member that ends inside a chunk ends the stream exactly there.
            const std::size_t length = c.first_member ? c.first_member : c.file.size() - header - 8;
            EXPECT_EQ(direct.used, length);
            const Bytes expected(c.original.begin(),
                                 c.first_member ? c.original.begin() + 300000 : c.original.end());
            EXPECT_TRUE(direct.data == expected) << "workers " << workers;
            EXPECT_GE(direct.stats.used, c.min_used) << "workers " << workers;
            fast += direct.stats.fast;
        }
        // Through the reader: every member, every check.
        for (const unsigned threads : {1u, 2u, 3u, 4u, 8u, 16u}) {
            const Reading reading = read_gzip(path("case.gz"), chunked_params(threads));
            EXPECT_EQ(reading.status, Z_STREAM_END) << "threads " << threads;
            EXPECT_TRUE(reading.data == c.original) << "threads " << threads;
            if (threads >= 2 && c.min_used > 0 && c.span == kSpan && !c.pieces) {
                EXPECT_GT(reading.chunks, 0u) << "threads " << threads;
            }
        }
    }
    // Where the build has ISA-L, it decodes what needs no window: the hand-over was exercised.
    if (gzip::detail::SpanDecoder::create()) {
        EXPECT_GT(fast, 0u);
    }
}

// A stored block whose bytes are a valid raw deflate stream of text: the search in a chunk that
// begins inside it finds a block start there (header, codes and a decode to the chunk's end all
// pass), but the stream's decoding reaches no boundary there, so the chunk is refused.
TEST(ChunkedFalseStart, StartPlantedInAStoredBlockIsNeverUsed) {
    const Bytes inner = text(400000, 5);
    Bytes fake = deflate_raw(inner, 6);
    fake.resize(60000);  // a stored block holds at most 65535 bytes
    Bytes stream = {0x00, static_cast<unsigned char>(fake.size() & 0xFF),
                    static_cast<unsigned char>(fake.size() >> 8),
                    static_cast<unsigned char>(~fake.size() & 0xFF),
                    static_cast<unsigned char>((~fake.size() >> 8) & 0xFF)};
    append(stream, fake);
    const Bytes rest = text(600000, 6);
    append(stream, deflate_raw(rest, 6));
    Bytes original = fake;
    append(original, rest);

    // The search finds the planted start inside the chunk at kSpan (inside the stored block).
    gzip::detail::DeflateChunkDecoder decoder;
    std::vector<std::uint16_t> wide(gzip::detail::kMarkerWindow + (1 << 20) + 4096);
    std::vector<unsigned char> narrow(gzip::detail::kMarkerWindow + (4 << 20) + 4096);
    const gzip::detail::ChunkBuffers buffers{wide.data(), 1 << 20, narrow.data(), 4 << 20};
    Bytes input(stream.begin() + kSpan, stream.begin() + 5 + fake.size());
    input.resize(input.size() + gzip::detail::kInputPadding);
    const std::size_t size = input.size() - gzip::detail::kInputPadding;
    gzip::detail::ChunkResult found;
    ASSERT_TRUE(decoder.find_start(input.data(), size, 0, kSpan * 8, kSpan * 8, buffers, found));
    EXPECT_NE(found.outcome, gzip::detail::ChunkOutcome::Failed);
    EXPECT_TRUE(decoder.plausible_start(input.data(), size, found.start_bit));

    TempDir dir;
    Bytes file = header_bytes({});
    append(file, stream);
    append_word(file, crc_of(original));
    append_word(file, static_cast<std::uint32_t>(original.size()));
    const std::string path = dir.path() + "/planted.gz";
    write_file(path, file);
    const Direct direct = decode_direct(path, 10, 3);
    EXPECT_EQ(direct.status, Z_STREAM_END);
    EXPECT_TRUE(direct.data == original);
    EXPECT_GE(direct.stats.refused, 1u);
    const Reading reading = read_gzip(path, chunked_params(4));
    EXPECT_EQ(reading.status, Z_STREAM_END);
    EXPECT_TRUE(reading.data == original);
    EXPECT_GT(reading.chunks, 0u);
}

// A handle asked to keep its stream on one thread (a tarball's, whose entries are written one by
// one) decodes it there even where chunks would be taken: asked before the first read, it takes
// none; asked after it (the tarball layer sees a tar only in the first bytes read), it keeps the
// one chunk that read was given and decodes the rest in order. Not asked, the stream goes on in
// many chunks from the second read on.
TEST(ChunkedKeptOff, AStreamKeptOnOneThreadBeforeOrAfterTheFirstReadTakesNoMoreChunks) {
    TempDir dir;
    const Bytes original = mixed(4000000);
    const std::string path = dir.path() + "/kept.gz";
    write_file(path, zlib_gzip(original, 6, Z_DEFAULT_STRATEGY, 1 << 30, Z_NO_FLUSH));
    enum class Keep { kNever, kBeforeFirstRead, kAfterFirstRead };
    struct Case {
        const char* label;
        Keep keep;
        unsigned threads;
    };
    const Case cases[] = {
        {"not kept", Keep::kNever, 4},
        {"kept before the first read", Keep::kBeforeFirstRead, 4},
        {"kept after the first read", Keep::kAfterFirstRead, 4},
        {"kept after the first read, 16 threads", Keep::kAfterFirstRead, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), 0);
        ASSERT_NE(handle, nullptr);
        gzip::detail::ParallelParams params = chunked_params(c.threads);
        // The first chunk (an eighth of the span) makes more than the first read takes.
        params.stream_span = 512 << 10;
        gzip::detail::set_parallel_params(handle, params);
        if (c.keep == Keep::kBeforeFirstRead) {
            EXPECT_EQ(gzip::gzip_KeepStreamOnOneThread(handle), 0);
        }
        Bytes data;
        Bytes block(65536);  // as the tarball layer's first read
        std::int32_t n = 0;
        bool first = true;
        while ((n = gzip::gzip_read(handle, block.data(),
                                    static_cast<std::int32_t>(block.size()))) > 0) {
            data.insert(data.end(), block.begin(), block.begin() + n);
            if (first && c.keep == Keep::kAfterFirstRead) {
                EXPECT_EQ(gzip::gzip_KeepStreamOnOneThread(handle), 0);
            }
            first = false;
            if (block.size() == 65536) block.resize(100000);
        }
        EXPECT_EQ(gzip::gzip_GetErrorCode(handle), Z_STREAM_END);
        EXPECT_TRUE(data == original);
        const std::uint64_t chunks = gzip::detail::stream_chunks_used(handle);
        switch (c.keep) {
            case Keep::kNever:
                EXPECT_GT(chunks, 2u);
                break;
            case Keep::kBeforeFirstRead:
                EXPECT_EQ(chunks, 0u);
                break;
            case Keep::kAfterFirstRead:
                EXPECT_EQ(chunks, 1u);
                break;
        }
        // Once the chunks are under way, asking is too late.
        if (c.keep == Keep::kNever) {
            gzip::gzip_close(handle);
            handle = gzip::gzip_open(path.c_str(), 0);
            ASSERT_NE(handle, nullptr);
            gzip::detail::set_parallel_params(handle, params);
            EXPECT_EQ(gzip::gzip_read(handle, block.data(), 65536), 65536);
            EXPECT_EQ(gzip::gzip_read(handle, block.data(), 65536), 65536);
            EXPECT_EQ(gzip::gzip_KeepStreamOnOneThread(handle), -1);
        }
        gzip::gzip_close(handle);
    }
    EXPECT_EQ(gzip::gzip_KeepStreamOnOneThread(nullptr), -1);
}

// Damaged and cut files: the chunked reader hands out the sequential reader's bytes and ends
// with its status (the sequential reader's kept part is zlib's, tests/unpack's damaged-part
// table shows).
TEST(ChunkedDamaged, SameBytesAndStatusAsSequential) {
    TempDir dir;
    const Bytes data = mixed(1500000);
    const std::string source = dir.path() + "/in";
    const std::string good = dir.path() + "/good.gz";
    write_file(source, data);
    ASSERT_EQ(run("gzip -6 -c < " + shell_quote(source) + " > " + shell_quote(good)), 0);
    const Bytes file = read_file(good);
    const std::vector<std::function<Bytes(Bytes)>> damages = {
        [](Bytes f) {
            f[200] ^= 0x55;
            return f;
        },
        [](Bytes f) {
            f[f.size() / 2] ^= 0x10;
            return f;
        },
        [](Bytes f) {
            f[f.size() / 2 + 1] = 0xFF;
            f[f.size() / 2 + 2] = 0xFF;
            return f;
        },
        [](Bytes f) {
            f[f.size() - 40] ^= 0x01;
            return f;
        },
        [](Bytes f) {
            f[f.size() - 6] ^= 0x01;
            return f;
        },  // the CRC
        [](Bytes f) {
            f.resize(f.size() / 3);
            return f;
        },  // cut inside the data
        [](Bytes f) {
            f.resize(f.size() - 4);
            return f;
        },  // cut inside the trailer
        [](Bytes f) {
            std::fill(f.begin() + f.size() / 4, f.begin() + f.size() / 4 + 30000, 0);
            return f;
        },
    };
    for (std::size_t i = 0; i < damages.size(); ++i) {
        SCOPED_TRACE("damage " + std::to_string(i));
        const std::string path = dir.path() + "/damaged.gz";
        write_file(path, damages[i](file));
        gzip::detail::ParallelParams sequential;
        sequential.workers = 0;
        const Reading expected = read_gzip(path, sequential);
        EXPECT_NE(expected.status, Z_STREAM_END);
        for (const unsigned threads : {3u, 8u}) {
            for (const bool kept : {false, true}) {
                SCOPED_TRACE(kept ? "kept on one thread after the first read" : "in chunks");
                gzip::detail::ParallelParams params = chunked_params(threads);
                if (kept) params.stream_span = 1 << 20;  // a first chunk the first read leaves
                const Reading reading = read_gzip(path, params, kept);
                EXPECT_EQ(reading.status, expected.status) << "threads " << threads;
                EXPECT_EQ(reading.data.size(), expected.data.size()) << "threads " << threads;
                EXPECT_TRUE(reading.data == expected.data) << "threads " << threads;
            }
        }
    }
}

}  // namespace

namespace {

// Progress moves on the chunked path as output is handed out and ends at the file's size; a
// handle closed after its first read stops and joins every thread (the sanitizer builds check
// that nothing is left behind or raced).
TEST(ChunkedProgressAndCancel, ProgressMovesAndAnEarlyCloseStopsTheThreads) {
    TempDir dir;
    const std::string path = dir.path() + "/one.gz";
    const Bytes data = mixed(3000000);
    write_file(path, zlib_gzip(data, 6, Z_DEFAULT_STRATEGY, 1 << 30, Z_NO_FLUSH));
    const std::uint64_t size = read_file(path).size();

    gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), 0);
    ASSERT_NE(handle, nullptr);
    gzip::detail::set_parallel_params(handle, chunked_params(4));
    Bytes block(65536);
    std::vector<std::uint64_t> seen;
    Bytes out;
    while (true) {
        const std::int32_t n = gzip::gzip_read(handle, block.data(), 65536);
        if (n <= 0) break;
        out.insert(out.end(), block.begin(), block.begin() + n);
        seen.push_back(gzip::gzip_progress(handle));
        if (gzip::gzip_GetErrorCode(handle) != Z_OK) break;
    }
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle), Z_STREAM_END);
    EXPECT_TRUE(out == data);
    EXPECT_GT(gzip::detail::stream_chunks_used(handle), 2u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), size);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](std::uint64_t p) {
        return p > size / 4 && p < size * 3 / 4;
    })) << "progress moves in between";
    gzip::gzip_close(handle);

    for (const unsigned threads : {2u, 8u, 16u}) {
        handle = gzip::gzip_open(path.c_str(), 0);
        ASSERT_NE(handle, nullptr);
        gzip::detail::set_parallel_params(handle, chunked_params(threads));
        EXPECT_EQ(gzip::gzip_read(handle, block.data(), 65536), 65536);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), data.begin()));
        EXPECT_EQ(gzip::gzip_close(handle), Z_OK);
        EXPECT_EQ(handle, nullptr);
    }
}

}  // namespace
