// The parallel path against the sequential reader: whatever the file (pieces with no history,
// many members, files from bgzip, pigz, gzip and Zwingel itself, pieces that do refer back,
// damaged bytes in the first, a middle and the last piece), reading with workers hands out the
// same bytes, ends with the same status and (on a whole file) reports the same progress as
// reading without.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gzip/gzip.hpp"
#include "gzip/parallel_inflate.hpp"
#include "tests/gzip/gzip_fixtures.hpp"

using namespace gzip_fixtures;
using testing_support::make_data;
using testing_support::read_file;
using testing_support::run;
using testing_support::shell_quote;

namespace {

// Small chunks and a small output cap, so that a few hundred KB cross every seam: chunks of
// several pieces, pieces cut by the cap, members ending inside a chunk and at its end.
gzip::detail::ParallelParams small_parallel() {
    gzip::detail::ParallelParams params;
    params.workers = 2;
    params.first_chunk_input = 30000;
    params.chunk_output = 20000;
    params.chunk_output_cap = 70000;
    params.max_scan = 1 << 20;
    params.min_remaining = 0;
    params.max_chunks = 3;
    return params;
}

// As on a large machine: more workers than a handful, each with the chunks it needs in flight.
gzip::detail::ParallelParams many_workers() {
    gzip::detail::ParallelParams params = small_parallel();
    params.workers = 9;
    params.max_chunks = 0;
    return params;
}

gzip::detail::ParallelParams sequential() {
    gzip::detail::ParallelParams params = small_parallel();
    params.workers = 0;
    return params;
}

struct Reading {
    bool opened = false;
    Bytes data;
    std::int32_t status = 0;
    std::uint64_t progress = 0;
    std::uint64_t chunks = 0;
};

// How a reading takes the bytes: copied into its own block (gzip_read), or where the reader
// holds them (gzip_read_view).
enum class Via { Read, View };

Reading read_with(const std::string& path, const gzip::detail::ParallelParams& params,
                  std::int32_t request, Via via = Via::Read) {
    Reading result;
    gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), 0);
    if (!handle) return result;
    result.opened = true;
    gzip::detail::set_parallel_params(handle, params);
    Bytes block(static_cast<std::size_t>(request));
    while (true) {
        const unsigned char* data = block.data();
        const std::int32_t n = via == Via::View ? gzip::gzip_read_view(handle, &data, request)
                                                : gzip::gzip_read(handle, block.data(), request);
        if (n <= 0) {
            EXPECT_TRUE(via == Via::Read || data == nullptr);
            break;
        }
        result.data.insert(result.data.end(), data, data + n);
        if (gzip::gzip_GetErrorCode(handle) != Z_OK) break;
    }
    result.status = gzip::gzip_GetErrorCode(handle);
    result.progress = gzip::gzip_progress(handle);
    result.chunks = gzip::detail::parallel_chunks_handed_out(handle);
    EXPECT_EQ(gzip::gzip_close(handle), Z_OK);
    return result;
}

// Reads the file both ways in each request size; they must agree. Returns the parallel reading
// of the largest request.
Reading expect_same_as_sequential(const std::string& path) {
    Reading parallel;
    for (std::int32_t request : {1000, 4096, 65536}) {
        SCOPED_TRACE(request);
        const Reading reference = read_with(path, sequential(), request);
        parallel = read_with(path, small_parallel(), request);
        EXPECT_EQ(parallel.opened, reference.opened);
        EXPECT_EQ(parallel.status, reference.status);
        // Where a damaged file's progress stops depends on how far each engine read ahead;
        // only a whole file's must agree (it is the file's size).
        if (reference.status == Z_STREAM_END) {
            EXPECT_EQ(parallel.progress, reference.progress);
        }
        EXPECT_EQ(parallel.data.size(), reference.data.size());
        EXPECT_TRUE(parallel.data == reference.data);
        EXPECT_EQ(reference.chunks, 0u);
        if (request == 65536) {
            const Reading many = read_with(path, many_workers(), request);
            EXPECT_EQ(many.status, reference.status);
            EXPECT_TRUE(many.data == reference.data) << "on " << many_workers().workers;
            for (const auto& params : {small_parallel(), many_workers(), sequential()}) {
                SCOPED_TRACE(params.workers);
                const Reading viewed = read_with(path, params, request, Via::View);
                EXPECT_EQ(viewed.status, reference.status);
                if (reference.status == Z_STREAM_END) {
                    EXPECT_EQ(viewed.progress, reference.progress);
                }
                EXPECT_TRUE(viewed.data == reference.data) << "through the view";
            }
        }
    }
    return parallel;
}

// Raw deflate of `data` with a flush after every `piece` bytes: Z_FULL_FLUSH makes pieces that
// refer to nothing before them (as Zwingel's and pigz -i's), Z_SYNC_FLUSH pieces that may.
Bytes deflate_in_pieces(const Bytes& data, std::size_t piece, int flush) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&s, data.size()) + 64 * (data.size() / piece + 2));
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    for (std::size_t at = 0; at < data.size(); at += piece) {
        const std::size_t n = std::min(piece, data.size() - at);
        s.next_in = const_cast<unsigned char*>(data.data() + at);
        s.avail_in = static_cast<uInt>(n);
        const bool last = at + n == data.size();
        EXPECT_EQ(deflate(&s, last ? Z_FINISH : flush), last ? Z_STREAM_END : Z_OK);
    }
    if (data.empty()) {
        EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    }
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes member_in_pieces(const Bytes& data, std::size_t piece, int flush) {
    Bytes file = header_bytes(Header{});
    append(file, deflate_in_pieces(data, piece, flush));
    append_word(file, crc_of(data));
    append_word(file, static_cast<std::uint32_t>(data.size()));
    return file;
}

Bytes members(const Bytes& data, std::size_t piece) {
    Bytes file;
    for (std::size_t at = 0; at < data.size(); at += piece)
        append(file, member(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                  data.begin() + static_cast<std::ptrdiff_t>(
                                                     std::min(data.size(), at + piece)))));
    return file;
}

// Text with stretches of random bytes: pieces compress differently.
Bytes mixed_data(std::size_t size, std::uint32_t seed) {
    Bytes data = make_data(size / 2, true, seed);
    const Bytes noise = make_data(size - size / 2, false, seed + 1);
    for (std::size_t i = 0; i < noise.size(); i += 8192) {
        const auto from = noise.begin() + static_cast<std::ptrdiff_t>(i);
        const auto to =
            noise.begin() + static_cast<std::ptrdiff_t>(std::min(noise.size(), i + 4096));
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), 2 * i)), from,
                    to);
    }
    data.resize(size);
    return data;
}

struct FileCase {
    const char* what;
    std::function<Bytes(const Bytes&)> make;
    bool parallel;  // whether the parallel path must hand out chunks
};

class ParallelRead : public ::testing::TestWithParam<FileCase> {
  protected:
    testing_support::TempDir dir_;
    std::string path_ = dir_.file("data.gz");
};

const Bytes& case_data() {
    static const Bytes data = mixed_data(600000, 21);
    return data;
}

TEST_P(ParallelRead, SameAsSequential) {
    const Bytes& data = case_data();
    testing_support::write_file(path_, GetParam().make(data));
    const Reading parallel = expect_same_as_sequential(path_);
    EXPECT_EQ(parallel.status, Z_STREAM_END);
    EXPECT_TRUE(parallel.data == data);
    if (GetParam().parallel) {
        EXPECT_GT(parallel.chunks, 0u) << "the parallel path did not run";
    }
}

// Piece sizes around the seams of the reader's blocks and the test's chunk sizes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParallelRead,
    ::testing::Values(
        FileCase{"Pieces1", [](const Bytes& d) { return member_in_pieces(d, 1000, Z_FULL_FLUSH); },
                 true},
        FileCase{"Pieces4095",
                 [](const Bytes& d) { return member_in_pieces(d, 4095, Z_FULL_FLUSH); }, true},
        FileCase{"Pieces65536",
                 [](const Bytes& d) { return member_in_pieces(d, 65536, Z_FULL_FLUSH); }, true},
        FileCase{"Pieces65537",
                 [](const Bytes& d) { return member_in_pieces(d, 65537, Z_FULL_FLUSH); }, true},
        FileCase{"PiecesCutByTheCap",
                 [](const Bytes& d) { return member_in_pieces(d, 45000, Z_FULL_FLUSH); }, true},
        FileCase{"PiecesLargerThanTheCap",
                 [](const Bytes& d) { return member_in_pieces(d, 150000, Z_FULL_FLUSH); }, false},
        FileCase{"PiecesReferringBack",
                 [](const Bytes& d) { return member_in_pieces(d, 30000, Z_SYNC_FLUSH); }, false},
        FileCase{"OnePiece", [](const Bytes& d) { return member(d); }, false},
        FileCase{"Members4096", [](const Bytes& d) { return members(d, 4096); }, true},
        FileCase{"Members65537", [](const Bytes& d) { return members(d, 65537); }, true},
        FileCase{"MembersThenGarbage",
                 [](const Bytes& d) {
                     Bytes file = members(d, 20000);
                     append(file, Bytes(100, 0));
                     return file;
                 },
                 true},
        FileCase{"PiecesThenZeros",
                 [](const Bytes& d) {
                     Bytes file = member_in_pieces(d, 9000, Z_FULL_FLUSH);
                     append(file, Bytes(5000, 0));
                     return file;
                 },
                 true},
        FileCase{"PiecesThenMemberLargerThanTheCap",
                 [](const Bytes& d) {
                     const std::size_t part = d.size() / 3;
                     Bytes file =
                         member_in_pieces(Bytes(d.begin(), d.begin() + part), 9000, Z_FULL_FLUSH);
                     append(file, member(Bytes(d.begin() + part, d.end())));
                     return file;
                 },
                 true},
        FileCase{"MembersOfPieces",
                 [](const Bytes& d) {
                     const std::size_t half = d.size() / 2;
                     Bytes file =
                         member_in_pieces(Bytes(d.begin(), d.begin() + half), 9000, Z_FULL_FLUSH);
                     append(file, member_in_pieces(Bytes(d.begin() + half, d.end()), 17000,
                                                   Z_FULL_FLUSH));
                     return file;
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- files of other programs --------------------------------------------------------------

struct ToolCase {
    const char* what;
    const char* command;  // compresses $F to standard output
    bool parallel;
    int copies = 1;  // how many times the file's data is in the output
};

class ParallelReadsFilesOf : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ParallelReadsFilesOf, SameAsSequential) {
    testing_support::TempDir dir;
    const std::string plain = dir.file("quelle.dat");
    const Bytes& data = case_data();
    testing_support::write_file(plain, data);
    const std::string packed = dir.file("quelle.dat.gz");
    const std::string command = std::string("F=") + shell_quote(plain) + "; { " +
                                GetParam().command + "; } > " + shell_quote(packed);
    ASSERT_EQ(run(command), 0) << command;
    const Reading parallel = expect_same_as_sequential(packed);
    EXPECT_EQ(parallel.status, Z_STREAM_END);
    Bytes expected;
    for (int i = 0; i < GetParam().copies; ++i) append(expected, data);
    EXPECT_TRUE(parallel.data == expected);
    if (GetParam().parallel) {
        EXPECT_GT(parallel.chunks, 0u) << "the parallel path did not run";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ParallelReadsFilesOf,
    ::testing::Values(ToolCase{"Gzip", "gzip -6 -c \"$F\"", false},
                      ToolCase{"Pigz", "pigz -6 -b 32 -c \"$F\"", false},
                      ToolCase{"PigzIndependent", "pigz -6 -i -b 32 -c \"$F\"", true},
                      ToolCase{"Bgzip", "bgzip -c \"$F\"", true},
                      ToolCase{"Concatenated", "gzip -c \"$F\"; pigz -i -b 32 -c \"$F\"", true, 2},
                      ToolCase{"Zwingel",
                               "cp \"$F\" \"$F.z\" && " ZWBENCH_PATH
                               " --threads 2 pack \"$F.z\" >/dev/null && cat \"$F.z.gz\"",
                               false}),
    [](const auto& info) { return std::string(info.param.what); });

// Zwingel cuts a file of up to 16 MiB into pieces of 2 MiB (4 MiB before the last 16 MiB of a
// longer one): a file of five of them, read with the default parameters but for the chunks'
// least output, which is halved. At the default (one piece's output) whether a chunk ends after
// one piece or two depends on the ratio seen so far, so on which chunks are decoded yet; half a
// piece makes every piece a chunk of its own, so the count says none was left to the reader.
TEST(ParallelReadZwingel, FileOfFivePiecesWithDefaults) {
    testing_support::TempDir dir;
    const std::string plain = dir.file("gross.dat");
    const Bytes data = mixed_data(9 * 1024 * 1024 + 12345, 5);
    testing_support::write_file(plain, data);
    ASSERT_EQ(run(std::string(ZWBENCH_PATH) + " pack " + shell_quote(plain) + " >/dev/null"), 0);
    gzip::detail::ParallelParams params = gzip::detail::default_parallel_params();
    params.workers = 2;
    params.min_remaining = 0;
    params.chunk_output /= 2;
    const Reading parallel = read_with(plain + ".gz", params, 65536);
    const Reading reference = read_with(plain + ".gz", sequential(), 65536);
    EXPECT_EQ(parallel.status, Z_STREAM_END);
    EXPECT_EQ(reference.status, Z_STREAM_END);
    EXPECT_TRUE(parallel.data == data);
    EXPECT_EQ(parallel.progress, reference.progress);
    EXPECT_EQ(parallel.chunks, 5u) << "every piece decodes in parallel, the last one too";
}

// A file that takes little room but holds much (zeros) is worth threads although less than the
// usual least of compressed data is left: its last trailer says so. The trailer is only a hint:
// one that lies changes nothing in what is read.
TEST(ParallelReadZwingel, SmallFileOfMuchOutputAndItsSizeHint) {
    testing_support::TempDir dir;
    const std::string plain = dir.file("nullen.dat");
    const Bytes data(24 * 1024 * 1024 + 123, 0);
    testing_support::write_file(plain, data);
    ASSERT_EQ(run(std::string(ZWBENCH_PATH) + " pack " + shell_quote(plain) + " >/dev/null"), 0);
    gzip::detail::ParallelParams params = gzip::detail::default_parallel_params();
    params.workers = 2;
    ASSERT_LT(read_file(plain + ".gz").size(), params.min_remaining);

    const Reading whole = read_with(plain + ".gz", params, 65536);
    EXPECT_EQ(whole.status, Z_STREAM_END);
    EXPECT_TRUE(whole.data == data);
    EXPECT_GE(whole.chunks, 4u) << "pieces decode in parallel";

    // ISIZE saying 4 GiB - 1 on a small file of text, and saying 0 on the zeros.
    const std::string text = dir.file("text.gz");
    Bytes lying = member(make_data(300000, true, 9));
    lying.resize(lying.size() - 4);
    append_word(lying, 0xFFFFFFFFu);
    testing_support::write_file(text, lying);
    Bytes zeros = read_file(plain + ".gz");
    zeros.resize(zeros.size() - 4);
    append_word(zeros, 0);
    const std::string zeros_path = dir.file("nullen-0.gz");
    testing_support::write_file(zeros_path, zeros);
    for (const std::string& path : {text, zeros_path}) {
        SCOPED_TRACE(path);
        const Reading reference = read_with(path, sequential(), 65536);
        const Reading read = read_with(path, params, 65536);
        EXPECT_EQ(reference.status, Z_DATA_ERROR);
        EXPECT_EQ(read.status, reference.status);
        EXPECT_TRUE(read.data == reference.data);
    }
}

// A stream decoded ahead while the reader pauses: the decoding thread fills its ring and takes
// the CRC-32 of the blocks itself, which the reader joins in. The trailer is checked all the same:
// an intact file verifies, a wrong CRC-32 or ISIZE is found.
TEST(StreamAhead, ReaderThatPausesStillChecksTheTrailer) {
    testing_support::TempDir dir;
    const Bytes data = mixed_data(12 * 1024 * 1024 + 777, 11);
    const Bytes file = member(data);
    gzip::detail::ParallelParams params = gzip::detail::default_parallel_params();
    params.workers = 2;
    params.min_remaining = 0;
    struct Case {
        const char* what;
        std::size_t flip;  // bytes from the end of the file; 0: none
        std::int32_t status;
        gzip::TrailerCheck check;
    };
    for (const Case& c : {Case{"intact", 0, Z_STREAM_END, gzip::kCheckNone},
                          Case{"CRC-32", 8, Z_DATA_ERROR, gzip::kCheckCrc},
                          Case{"ISIZE", 1, Z_DATA_ERROR, gzip::kCheckLength}}) {
        SCOPED_TRACE(c.what);
        Bytes bytes = file;
        if (c.flip) bytes[bytes.size() - c.flip] ^= 0x40;
        const std::string path = dir.file(std::string(c.what) + ".gz");
        testing_support::write_file(path, bytes);
        gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), 0);
        ASSERT_NE(handle, nullptr);
        gzip::detail::set_parallel_params(handle, params);
        Bytes got(data.size() + 1);
        std::size_t have = 0;
        std::int32_t n = gzip::gzip_read(handle, got.data(), 1);
        ASSERT_EQ(n, 1);
        have += 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        while ((n = gzip::gzip_read(handle, got.data() + have, 65536)) > 0) {
            have += static_cast<std::size_t>(n);
            if (gzip::gzip_GetErrorCode(handle) != Z_OK) break;
        }
        EXPECT_EQ(gzip::gzip_GetErrorCode(handle), c.status);
        EXPECT_EQ(handle->FailedCheck, c.check);
        if (c.status == Z_STREAM_END) {
            EXPECT_EQ(have, data.size());
            EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
        }
        EXPECT_EQ(gzip::detail::parallel_chunks_handed_out(handle), 0u);
        gzip::gzip_close(handle);
    }
}

// Closing a handle right after its first read, while its workers or its decoding thread are
// still busy with the rest of the file, stops and joins them before the file is closed: the next
// file opened in this process (which may be given the same descriptor) reads whole. Under
// ThreadSanitizer (scripts/test-tsan.sh runs this suite) a thread of the closed handle touching
// its file, its chunks or its engine after the close is reported even where no byte goes wrong.
TEST(ParallelClose, ClosedAfterItsFirstReadThenAnotherFileReadsWhole) {
    testing_support::TempDir dir;
    const Bytes data = mixed_data(8 * 1024 * 1024 + 99, 41);
    const Bytes other = mixed_data(700000, 42);
    const std::string next_path = dir.file("next.gz");
    testing_support::write_file(next_path, members(other, 50000));
    gzip::detail::ParallelParams params = gzip::detail::default_parallel_params();
    params.workers = 2;
    params.min_remaining = 0;
    struct Case {
        const char* what;
        Bytes file;
        bool parallel;  // the parallel reader; otherwise the stream decoded ahead
    };
    for (const Case& c : {Case{"pieces", member_in_pieces(data, 65536, Z_FULL_FLUSH), true},
                          Case{"one stream", member(data), false}}) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string(c.what) + ".gz");
        testing_support::write_file(path, c.file);
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), 0);
            ASSERT_NE(handle, nullptr);
            gzip::detail::set_parallel_params(handle, params);
            unsigned char first = 0;
            ASSERT_EQ(gzip::gzip_read(handle, &first, 1), 1);
            EXPECT_EQ(first, data[0]);
            EXPECT_EQ(gzip::detail::parallel_chunks_handed_out(handle) > 0, c.parallel);
            EXPECT_EQ(gzip::gzip_close(handle), Z_OK);
            EXPECT_EQ(handle, nullptr);

            const Reading next = read_with(next_path, small_parallel(), 65536);
            EXPECT_EQ(next.status, Z_STREAM_END);
            EXPECT_TRUE(next.data == other);
        }
    }
}

// A stretch handed out in place stays as it was until the next call on the handle, however long
// the caller takes with it: the chunk it lies in is not given back to be decoded into again (a
// chunk cut at the output cap is at once, with the rest of its input) while it is in use.
TEST(ParallelView, StretchStaysUntilTheNextCall) {
    testing_support::TempDir dir;
    const std::string path = dir.file("data.gz");
    const Bytes& data = case_data();
    testing_support::write_file(path, member_in_pieces(data, 4000, Z_FULL_FLUSH));
    gzip::detail::ParallelParams params = small_parallel();
    params.workers = 3;
    params.chunk_output_cap = 30000;  // most chunks pass it: cut, their rest decoded next
    gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), 0);
    ASSERT_NE(handle, nullptr);
    gzip::detail::set_parallel_params(handle, params);
    std::size_t at = 0;
    std::size_t stretches = 0;
    while (true) {
        const unsigned char* stretch = nullptr;
        const std::int32_t n = gzip::gzip_read_view(handle, &stretch, 1 << 20);
        if (n <= 0) break;
        ASSERT_LE(at + static_cast<std::size_t>(n), data.size());
        // A caller that takes its time (a slow disk): the workers are free to run meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(
            std::equal(stretch, stretch + n, data.begin() + static_cast<std::ptrdiff_t>(at)))
            << "the stretch at " << at << " changed while it was handed out";
        at += static_cast<std::size_t>(n);
        ++stretches;
    }
    EXPECT_EQ(gzip::gzip_GetErrorCode(handle), Z_STREAM_END);
    EXPECT_EQ(at, data.size());
    EXPECT_GT(gzip::detail::parallel_chunks_handed_out(handle), 10u);
    EXPECT_GT(stretches, 10u);
    EXPECT_EQ(gzip::gzip_close(handle), Z_OK);
}

// ---- damage ---------------------------------------------------------------------------------

struct DamageCase {
    const char* what;
    double where;  // share of the deflate data where a byte is flipped
};

class ParallelDamaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ParallelDamaged, SameStatusAndBytesAsSequential) {
    testing_support::TempDir dir;
    const std::string path = dir.file("data.gz");
    const Bytes& data = case_data();
    for (const bool as_members : {false, true}) {
        SCOPED_TRACE(as_members ? "members" : "pieces");
        Bytes file =
            as_members ? members(data, 40000) : member_in_pieces(data, 40000, Z_FULL_FLUSH);
        const std::size_t body = file.size() - 18;
        const auto at = 10 + static_cast<std::size_t>(GetParam().where * static_cast<double>(body));
        file[at] ^= 0x5A;
        testing_support::write_file(path, file);
        const Reading parallel = expect_same_as_sequential(path);
        EXPECT_LT(parallel.status, 0);
    }
}

// A member whose CRC-32 does not match, in the middle of a file of many (as bgzip writes them,
// several in one chunk): every byte up to its end is handed out, none of the next member's, as
// the sequential reader does, through reads and views alike.
TEST(ParallelDamagedTrailer, EndsWithTheMemberWhoseCrcFails) {
    testing_support::TempDir dir;
    const std::string path = dir.file("data.gz");
    const Bytes& data = case_data();
    Bytes file;
    std::size_t trailer = 0;
    for (std::size_t at = 0; at < data.size(); at += 5000) {
        append(file, member(Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                                  data.begin() + static_cast<std::ptrdiff_t>(
                                                     std::min(data.size(), at + 5000)))));
        if (at == 200000) trailer = file.size() - 8;
    }
    file[trailer] ^= 0x01;
    testing_support::write_file(path, file);
    const Reading parallel = expect_same_as_sequential(path);
    EXPECT_EQ(parallel.status, Z_DATA_ERROR);
    EXPECT_EQ(parallel.data.size(), 205000u);
    EXPECT_GT(parallel.chunks, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pieces, ParallelDamaged,
                         ::testing::Values(DamageCase{"First", 0.01}, DamageCase{"Middle", 0.5},
                                           DamageCase{"Last", 0.99}),
                         [](const auto& info) { return std::string(info.param.what); });

// A false start: an empty stored block (a sync mark) inside a member whose next piece does refer
// back across it. The piece decoded from there fails; the reader goes on sequentially and gets
// every byte right.
TEST(ParallelFalseStart, PieceThatRefersBackIsDecodedSequentially) {
    testing_support::TempDir dir;
    const std::string path = dir.file("data.gz");
    const Bytes block = make_data(20000, false, 9);
    Bytes data;
    for (int i = 0; i < 6; ++i) append(data, block);  // each copy is matches into the last one
    Bytes file = header_bytes(Header{});
    z_stream s{};
    ASSERT_EQ(deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes deflated(deflateBound(&s, data.size()) + 1024);
    s.next_out = deflated.data();
    s.avail_out = static_cast<uInt>(deflated.size());
    for (int i = 0; i < 6; ++i) {
        s.next_in = data.data() + i * block.size();
        s.avail_in = static_cast<uInt>(block.size());
        // The first pieces stand alone; after the third, only a sync mark: history carries on.
        const int flush = i == 5 ? Z_FINISH : (i < 2 ? Z_FULL_FLUSH : Z_SYNC_FLUSH);
        ASSERT_EQ(deflate(&s, flush), i == 5 ? Z_STREAM_END : Z_OK);
    }
    deflated.resize(s.total_out);
    deflateEnd(&s);
    append(file, deflated);
    append_word(file, crc_of(data));
    append_word(file, static_cast<std::uint32_t>(data.size()));
    testing_support::write_file(path, file);

    const Reading parallel = expect_same_as_sequential(path);
    EXPECT_EQ(parallel.status, Z_STREAM_END);
    EXPECT_TRUE(parallel.data == data);
    EXPECT_GT(parallel.chunks, 0u) << "the independent pieces before it decode in parallel";
}

// A piece ends only where the decoder stands between two blocks on a byte boundary. Inside a
// stored block the bytes 00 00 FF FF are plain data: a chunk cut there decodes every byte it was
// given, but the next one would begin in the middle of a block.
TEST(ParallelPieceEnd, MarkInsideAStoredBlockIsNoPieceStart) {
    testing_support::TempDir dir;
    const std::string path = dir.file("data.gz");
    Bytes data = case_data();
    for (std::size_t at = 7000; at + 4 < data.size(); at += 23000) {
        const unsigned char mark[] = {0x00, 0x00, 0xFF, 0xFF};
        std::copy(std::begin(mark), std::end(mark), data.begin() + static_cast<std::ptrdiff_t>(at));
    }
    testing_support::write_file(path, member(data, Header{}, 0));
    const Reading parallel = expect_same_as_sequential(path);
    EXPECT_EQ(parallel.status, Z_STREAM_END);
    EXPECT_TRUE(parallel.data == data);
}

// A member of non-final stored blocks followed directly by a whole second member: the first
// member has no final block and no trailer, so the bytes 1F 8B after its last block are deflate
// data to every decoder reading from the start, and damaged. A chunk that begins there as a
// member is no continuation of a chunk that ended between two blocks.
TEST(ParallelChunkKind, MemberHeaderAfterABlockIsDamage) {
    testing_support::TempDir dir;
    const std::string path = dir.file("data.gz");
    const Bytes first = make_data(1200 * 1024, false, 31);
    Bytes file = header_bytes(Header{});
    constexpr std::size_t kStoredMax = 65535;
    for (std::size_t at = 0; at < first.size(); at += kStoredMax) {
        const auto length = static_cast<std::uint16_t>(std::min(kStoredMax, first.size() - at));
        const auto inverse = static_cast<std::uint16_t>(~length);
        // BFINAL 0, BTYPE 00 and the padding to the byte boundary, then LEN and NLEN.
        append(file, Bytes{0x00, static_cast<unsigned char>(length & 0xFF),
                           static_cast<unsigned char>(length >> 8),
                           static_cast<unsigned char>(inverse & 0xFF),
                           static_cast<unsigned char>(inverse >> 8)});
        append(file, Bytes(first.begin() + static_cast<std::ptrdiff_t>(at),
                           first.begin() + static_cast<std::ptrdiff_t>(at + length)));
    }
    append(file, member(make_data(300000, true, 32)));
    testing_support::write_file(path, file);

    const Reading reference = read_with(path, sequential(), 65536);
    EXPECT_EQ(reference.status, Z_DATA_ERROR);
    expect_same_as_sequential(path);
    gzip::detail::ParallelParams defaults = gzip::detail::default_parallel_params();
    defaults.workers = 2;
    defaults.min_remaining = 0;
    const Reading parallel = read_with(path, defaults, 65536);
    EXPECT_EQ(parallel.status, Z_DATA_ERROR);
    EXPECT_TRUE(parallel.data == reference.data);
}

// The reader's workers follow the processors the process may use: limited to one (as under
// `taskset -c 0`), it reads sequentially.
TEST(ParallelParams, NoWorkersOnOneUsableProcessor) {
    unsigned workers = 99;
    std::thread probe([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) return;
        workers = gzip::detail::default_parallel_params().workers;
    });
    probe.join();
    EXPECT_EQ(workers, 0u);
}

TEST(MemberHeaderLength, AcceptsWhatTheReaderAcceptsAndNothingCutShort) {
    Header full;
    full.flags = kHeaderCrc | kExtra | kName | kComment;
    full.extra = {'A', 'B', 2, 0, 'x', 'y'};
    full.name = "name";
    full.comment = "comment";
    const Bytes bytes = header_bytes(full);
    EXPECT_EQ(gzip::detail::member_header_length(bytes.data(), bytes.size()), bytes.size());
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_EQ(gzip::detail::member_header_length(bytes.data(), cut), 0u) << cut;
    Bytes reserved = header_bytes(Header{});
    reserved[3] |= 0x20;
    EXPECT_EQ(gzip::detail::member_header_length(reserved.data(), reserved.size()), 0u);
    Bytes method = header_bytes(Header{});
    method[2] = 7;
    EXPECT_EQ(gzip::detail::member_header_length(method.data(), method.size()), 0u);
}

}  // namespace
