// The kept part of a damaged gzip file, against independent decoders: for files of the system's
// gzip, of bgzip and of Zwingel itself (one piece and many), and for the same three shapes made
// here with zlib (one stream, pieces that stand alone, many members), each damaged in its trailer,
// in its deflate data (early, in the middle, late) or cut short (inside the data, the trailer, a
// second member), the part Zwingel keeps is every byte zlib's own gzip decoding makes of that file
// before it stops, and the same as `gzip -dc` writes, byte for byte, wherever gzip writes all it
// decoded (where it does not, what it writes is a beginning of the kept part). Read with the
// threads the machine gives (the parallel reader on files of pieces or members, the decode-ahead
// thread on one stream) and on one processor; the test binary is built once per inflate engine.
// On Windows (under Wine) only the files made here are read, and there is no gzip to compare with.
#include <gtest/gtest.h>
#include <zlib.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commands/unpack.hpp"
#include "gzip/chunked_inflate.hpp"
#include "tests/support/test_support.hpp"
#include "tests/unpack/gzip_fixture.hpp"
#include "tests/unpack/recording_surface.hpp"
#include "tests/unpack/scratch.hpp"

namespace unpack_test {
namespace {

using testing_support::Bytes;
using testing_support::read_file;
using testing_support::run;
using testing_support::shell_quote;
using testing_support::TempDir;
using testing_support::write_file;

// A text of random words, which compresses about as well as prose (to about 45 %): large enough
// that every producer's file is worth the reader's threads.
Bytes text(std::size_t size, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<std::string> words(5000);
    for (auto& word : words) {
        const std::size_t length = 2 + engine() % 8;
        for (std::size_t i = 0; i < length; ++i) word += static_cast<char>('a' + engine() % 26);
    }
    Bytes data;
    data.reserve(size + 16);
    while (data.size() < size) {
        const std::string& word = words[engine() % words.size()];
        data.insert(data.end(), word.begin(), word.end());
        data.push_back(engine() % 12 == 0 ? '\n' : ' ');
    }
    data.resize(size);
    return data;
}

// Raw deflate at level 6 with a full flush after every `piece` bytes: pieces that refer to
// nothing before them, as Zwingel's and pigz -i's.
Bytes deflate_in_pieces(const Bytes& data, std::size_t piece) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&s, static_cast<uLong>(data.size())) + 64 * (data.size() / piece + 2));
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    for (std::size_t at = 0; at < data.size(); at += piece) {
        const std::size_t n = std::min(piece, data.size() - at);
        s.next_in = const_cast<unsigned char*>(data.data() + at);
        s.avail_in = static_cast<uInt>(n);
        const bool last = at + n == data.size();
        EXPECT_EQ(deflate(&s, last ? Z_FINISH : Z_FULL_FLUSH), last ? Z_STREAM_END : Z_OK);
    }
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes one_stream(const Bytes& data) {
    return gzip_member(data, "orig.dat");
}

Bytes in_pieces(const Bytes& data) {
    constexpr std::size_t kPiece = 1 << 20;
    Bytes file = gzip_member({}, "orig.dat");
    file.resize(file.size() - 10);  // the empty member's deflate data and trailer
    const Bytes deflated = deflate_in_pieces(data, kPiece);
    file.insert(file.end(), deflated.begin(), deflated.end());
    const uLong crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
    for (const std::uint32_t word :
         {static_cast<std::uint32_t>(crc), static_cast<std::uint32_t>(data.size())})
        for (int shift = 0; shift < 32; shift += 8)
            file.push_back(static_cast<unsigned char>(word >> shift));
    return file;
}

Bytes in_members(const Bytes& data) {
    constexpr std::size_t kMember = 65280;  // bgzip's
    Bytes file;
    for (std::size_t at = 0; at < data.size(); at += kMember) {
        const auto from = data.begin() + static_cast<std::ptrdiff_t>(at);
        const auto to =
            data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + kMember));
        const Bytes member = gzip_member(Bytes(from, to), "orig.dat");
        file.insert(file.end(), member.begin(), member.end());
    }
    return file;
}

struct Producer {
    const char* label;
    std::size_t size;                   // of the data
    const char* command;                // compresses $F to $F.gz, or
    Bytes (*build)(const Bytes& data);  // makes the file here
};

// Zwingel cuts its data into pieces of 4 MiB: 3 MB are one piece, 6 MB two.
const Producer kProducers[] = {
#if !defined(_WIN32)
    {"Gzip", 6000111, "gzip -6 -c \"$F\" > \"$F.gz\"", nullptr},
    {"Bgzip", 6000111, "bgzip -c \"$F\" > \"$F.gz\"", nullptr},
    {"ZwingelOnePiece", 3000017, ZWBENCH_PATH " pack \"$F\" > /dev/null", nullptr},
    {"ZwingelPieces", 6000111, ZWBENCH_PATH " pack \"$F\" > /dev/null", nullptr},
#endif
    {"OneStream", 6000111, nullptr, one_stream},
    {"Pieces", 6000111, nullptr, in_pieces},
    {"Members", 6000111, nullptr, in_members},
};

struct Source {
    Bytes data;
    Bytes packed;
};

// Each producer's file, made once.
const Source& source(const Producer& producer) {
    static std::map<std::string, Source> made;
    auto found = made.find(producer.label);
    if (found != made.end()) return found->second;
    Source result{text(producer.size, 27), {}};
    if (producer.build) {
        result.packed = producer.build(result.data);
    } else {
        TempDir dir;
        const std::string plain = dir.file("orig.dat");
        write_file(plain, result.data);
        const std::string command = "F=" + shell_quote(plain) + "; " + producer.command;
        EXPECT_EQ(run(command), 0) << command;
        result.packed = read_file(plain + ".gz");
    }
    return made.emplace(producer.label, std::move(result)).first->second;
}

enum class Damage {
    kCrc,              // the trailer's CRC-32: the data is intact
    kLength,           // the trailer's ISIZE
    kEarly,            // a byte of the deflate data flipped at 2 % of the file
    kMiddle,           // at half
    kLate,             // at 98 %
    kCutInData,        // the file ends at two thirds
    kCutInTrailer,     // the file ends 3 bytes before its end
    kCutInSecondFile,  // the file twice, the second copy cut in half
};

struct DamageCase {
    const char* label;
    Damage damage;
};

const DamageCase kDamages[] = {
    {"Crc", Damage::kCrc},
    {"Length", Damage::kLength},
    {"CorruptEarly", Damage::kEarly},
    {"CorruptMiddle", Damage::kMiddle},
    {"CorruptLate", Damage::kLate},
    {"CutInData", Damage::kCutInData},
    {"CutInTrailer", Damage::kCutInTrailer},
    {"CutInSecondMember", Damage::kCutInSecondFile},
};

// The damaged file, and the offset of the first byte that differs from the intact one (or where
// it was cut).
std::pair<Bytes, std::size_t> damaged(const Bytes& packed, Damage damage) {
    Bytes file = packed;
    const std::size_t size = file.size();
    const auto flip = [&](std::size_t at) {
        file[at] ^= 0x40;
        return std::make_pair(file, at);
    };
    const auto cut = [&](std::size_t at) {
        file.resize(at);
        return std::make_pair(file, at);
    };
    switch (damage) {
        case Damage::kCrc:
            return flip(size - 8);
        case Damage::kLength:
            return flip(size - 4);
        case Damage::kEarly:
            return flip(size / 50);
        case Damage::kMiddle:
            return flip(size / 2);
        case Damage::kLate:
            return flip(size * 49 / 50);
        case Damage::kCutInData:
            return cut(size * 2 / 3);
        case Damage::kCutInTrailer:
            return cut(size - 3);
        case Damage::kCutInSecondFile:
            file.insert(file.end(), packed.begin(), packed.end());
            return cut(size + size / 2);
    }
    return {file, size};
}

// Everything zlib's own gzip decoding (header, data and trailer all its own) makes of `file`
// before it stops: member after member while the next one starts with 1F 8B, up to its first
// failure, the bytes it made before that included.
Bytes zlib_decoded(const Bytes& file) {
    Bytes out;
    std::size_t at = 0;
    std::vector<unsigned char> block(1 << 16);
    while (file.size() - at >= 2 && file[at] == 0x1F && file[at + 1] == 0x8B) {
        z_stream s{};
        EXPECT_EQ(inflateInit2(&s, 16 + MAX_WBITS), Z_OK);
        s.next_in = const_cast<unsigned char*>(file.data() + at);
        s.avail_in = static_cast<uInt>(file.size() - at);
        int status = Z_OK;
        while (status == Z_OK) {
            s.next_out = block.data();
            s.avail_out = static_cast<uInt>(block.size());
            status = inflate(&s, Z_NO_FLUSH);
            out.insert(out.end(), block.data(), s.next_out);
        }
        at = file.size() - s.avail_in;
        inflateEnd(&s);
        if (status != Z_STREAM_END) break;
    }
    return out;
}

#if !defined(_WIN32)
// How much of what it decoded gzip writes before it stops.
enum class GzipKeeps {
    kAll,        // everything: a check failed, or its decoding ended where zlib's did
    kAllButEnd,  // the file ends inside deflate data: gzip's decoder asks for the bits of a whole
                 // table lookup before it decodes a code, so it may stop a few codes before the
                 // cut where zlib (asking only for the code's own bits) decodes them
    kFlushed,    // deflate data that breaks its rules: only what it had flushed from its window
};

// Where gzip may stop short of zlib at the end of the input: a few codes of at most 258 bytes.
constexpr std::size_t kGzipLastCodes = 1024;

struct GzipWrote {
    Bytes data;
    GzipKeeps keeps;
};

GzipWrote gzip_dc(const std::string& path) {
    const std::string out = path + ".out";
    const std::string err = path + ".err";
    run("gzip -dc < " + shell_quote(path) + " > " + shell_quote(out) + " 2> " + shell_quote(err));
    const Bytes message = read_file(err);
    const std::string said(message.begin(), message.end());
    GzipKeeps keeps = GzipKeeps::kAll;
    if (said.find("format violated") != std::string::npos)
        keeps = GzipKeeps::kFlushed;
    else if (said.find("unexpected end of file") != std::string::npos)
        keeps = GzipKeeps::kAllButEnd;
    return {read_file(out), keeps};
}

#endif

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// While alive, the reader sees one processor and decodes on the caller's thread alone: on Linux
// for the calling thread, on Windows for the process.
class OneProcessor {
  public:
    OneProcessor() {
#if defined(_WIN32)
        DWORD_PTR system = 0;
        pinned_ = ::GetProcessAffinityMask(::GetCurrentProcess(), &old_, &system) &&
                  ::SetProcessAffinityMask(::GetCurrentProcess(), old_ & (~old_ + 1));
#else
        CPU_ZERO(&old_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
        pinned_ = sched_getaffinity(0, sizeof old_, &old_) == 0 &&
                  sched_setaffinity(0, sizeof one, &one) == 0;
#endif
    }
    ~OneProcessor() {
        if (!pinned_) return;
#if defined(_WIN32)
        ::SetProcessAffinityMask(::GetCurrentProcess(), old_);
#else
        sched_setaffinity(0, sizeof old_, &old_);
#endif
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;
    bool pinned() const {
        return pinned_;
    }

  private:
#if defined(_WIN32)
    DWORD_PTR old_ = 0;
#else
    cpu_set_t old_;
#endif
    bool pinned_ = false;
};

// Decompresses `path` like the window does and returns the kept part ("" when nothing was kept).
Bytes kept_part(const std::string& path) {
    RecordingSurface surface;
    commands::Outcome outcome;
    EXPECT_FALSE(commands::UnpackFile(path, surface, outcome));
    if (outcome.leftover == commands::Leftover::kPartial) return read_file(outcome.output);
    EXPECT_EQ(outcome.leftover, commands::Leftover::kNothing);
    return {};
}

void PrintTo(const Producer& producer, std::ostream* out) {
    *out << producer.label;
}
void PrintTo(const DamageCase& damage, std::ostream* out) {
    *out << damage.label;
}

class UnpackDamagedPart : public ::testing::TestWithParam<std::tuple<Producer, DamageCase>> {};

TEST_P(UnpackDamagedPart, KeepsEveryDecodedByte) {
    const auto& [producer, damage] = GetParam();
    const Source& intact = source(producer);
    ASSERT_TRUE(zlib_decoded(intact.packed) == intact.data) << "the intact file is whole";
    const auto [file, first_change] = damaged(intact.packed, damage.damage);
    Bytes whole = intact.data;
    if (damage.damage == Damage::kCutInSecondFile)
        whole.insert(whole.end(), intact.data.begin(), intact.data.end());

    const Bytes reference = zlib_decoded(file);
    // The bytes before the damage decode as in the intact file.
    const Bytes before = zlib_decoded(Bytes(file.begin(), file.begin() + first_change));
    ASSERT_TRUE(is_prefix(before, whole));
    if (damage.damage == Damage::kCrc || damage.damage == Damage::kLength) {
        ASSERT_TRUE(reference == whole) << "the trailer's damage spoils no data";
    }

    enum class Reader { kThreads, kOneProcessor, kChunked };
    for (const Reader reader : {Reader::kThreads, Reader::kOneProcessor, Reader::kChunked}) {
        // One processor has no threads to race: ThreadSanitizer's build, many times slower, reads
        // each file only with threads.
        if (reader == Reader::kOneProcessor && kThreadSanitizer) continue;
        SCOPED_TRACE(reader == Reader::kOneProcessor ? "one processor"
                     : reader == Reader::kThreads    ? "all processors"
                                                     : "one stream in chunks on 4 threads");
        TempDir dir;
        const std::string path = dir.file("orig.dat.gz");
        write_file(path, file);
        Bytes kept;
        if (reader == Reader::kOneProcessor) {
            const OneProcessor pin;
            ASSERT_TRUE(pin.pinned());
            kept = kept_part(path);
        } else if (reader == Reader::kChunked) {
            // Every stream the reader would give one thread goes in chunks of 64 KiB: the whole
            // of a one-stream file, what follows a damaged piece or member of the others.
            const gzip::detail::ForceChunkedForTests chunked(4, 64 << 10);
            kept = kept_part(path);
            const std::string label = producer.label;
            if (label == "Gzip" || label == "OneStream") {
                EXPECT_GT(chunked.started(), 0u);
            }
        } else {
            kept = kept_part(path);
        }
        EXPECT_EQ(kept.size(), reference.size());
        EXPECT_TRUE(kept == reference) << "the kept part is what zlib decodes";
        EXPECT_TRUE(is_prefix(before, kept)) << "what came before the damage is all there";
#if !defined(_WIN32)
        const GzipWrote gzip = gzip_dc(path);
        switch (gzip.keeps) {
            case GzipKeeps::kAll:
                EXPECT_EQ(kept.size(), gzip.data.size());
                EXPECT_TRUE(kept == gzip.data) << "the same as gzip -dc";
                break;
            case GzipKeeps::kAllButEnd:
                EXPECT_TRUE(is_prefix(gzip.data, kept)) << "gzip -dc and a few codes more";
                EXPECT_LE(kept.size(), gzip.data.size() + kGzipLastCodes);
                break;
            case GzipKeeps::kFlushed:
                EXPECT_TRUE(is_prefix(gzip.data, kept)) << "gzip -dc keeps less";
                break;
        }
#endif
    }
}

INSTANTIATE_TEST_SUITE_P(Files, UnpackDamagedPart,
                         ::testing::Combine(::testing::ValuesIn(kProducers),
                                            ::testing::ValuesIn(kDamages)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).label) + "_" +
                                    std::get<1>(info.param).label;
                         });

}  // namespace
}  // namespace unpack_test
