// The compression library through its C interface: data of any shape, handed over in writes of
// any size or put into lent space, comes back byte for byte from our reader and from zlib, in a
// single member that carries the given name and comment; a given-up file leaves nothing behind.
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/fuzz_targets.hpp"
#include "vendrel/vendrel.h"

namespace zwfuzz {

namespace {

// Input layout (missing bytes read as 0):
//   level, threads, flags, name length, name, comment length, comment, 4 seed bytes, payload.
// flags: bit 0 give the file up instead of closing it; bit 1 an older file is at the output path;
// bits 2-7, squared, how many extra copies of the payload follow it (each with one byte changed),
// so that small inputs make data that crosses the library's 4 MiB piece boundaries.
constexpr int kLevels = VENDREL_LEVEL_MAX + 1;
constexpr int kThreadChoices = 3;
constexpr unsigned kFlagAbort = 0x01;
constexpr unsigned kFlagExisting = 0x02;
constexpr int kCopiesShift = 2;
constexpr std::size_t kMaxData = 9u << 20;  // past two piece boundaries
constexpr std::size_t kMaxName = 79;        // what the reader's record shows
constexpr std::size_t kMaxFullName = 255;   // what the header holds
constexpr std::size_t kMaxComment = 254;
constexpr std::size_t kCheckCap = kMaxData + 1;
constexpr int kCommentUnit = 2;  // comment length byte times this: lets comments pass 254
const Bytes kOlderFile = {'a', 'l', 't'};
constexpr std::uint64_t kLendingSeed = 0x6C656E64;  // picks gzip_write or gzip_lend per slice

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string text(std::size_t length) {
        length = std::min(length, size_ - pos_);
        std::string s(reinterpret_cast<const char*>(data_ + pos_), length);
        pos_ += length;
        return s;
    }
    Bytes rest() { return Bytes(data_ + pos_, data_ + size_); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

Bytes expand(const Bytes& payload, unsigned copies) {
    Bytes data = payload;
    for (unsigned i = 1;
         i <= copies && !payload.empty() && data.size() + payload.size() <= kMaxData; ++i) {
        const std::size_t at = data.size();
        data.insert(data.end(), payload.begin(), payload.end());
        data[at + (i * 7919u) % payload.size()] ^= static_cast<unsigned char>(i);
    }
    return data;
}

// Piece sizes for gzip_write: tiny, around the commands' block, and large.
std::int32_t piece_size(Rng& rng) {
    switch (rng.below(4)) {
        case 0:
            return static_cast<std::int32_t>(rng.below(17));
        case 1:
            return static_cast<std::int32_t>(1 + rng.below(4096));
        case 2:
            return static_cast<std::int32_t>(1 + rng.below(70000));
        default:
            return static_cast<std::int32_t>(1 + rng.below(1u << 20));
    }
}

// The text as it should come back from the header: up to its first NUL, cut to the field.
std::string stored(const std::string& text, std::size_t limit) {
    return std::string(text.c_str()).substr(0, limit);
}

void check_single_member(const Bytes& file, const Bytes& data) {
    const ZlibResult theirs = zlib_gunzip(file.data(), file.size(), kCheckCap);
    FUZZ_CHECK(theirs.ok && theirs.data == data);
    // One member and nothing after it: the first member's inflate must use the whole file.
    z_stream stream{};
    FUZZ_CHECK(inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK);
    Bytes sink(1 << 16);
    stream.next_in = const_cast<unsigned char*>(file.data());
    stream.avail_in = static_cast<uInt>(file.size());
    int status;
    do {
        stream.next_out = sink.data();
        stream.avail_out = static_cast<uInt>(sink.size());
        status = inflate(&stream, Z_NO_FLUSH);
    } while (status == Z_OK);
    FUZZ_CHECK(status == Z_STREAM_END && stream.avail_in == 0);
    inflateEnd(&stream);
}

}  // namespace

int FuzzVendrel(const std::uint8_t* bytes, std::size_t size) {
    Input input(bytes, size);
    const int level = static_cast<int>(input.byte() % kLevels);
    const int threads = static_cast<int>(input.byte() % kThreadChoices);
    const unsigned flags = input.byte();
    const std::string name = input.text(input.byte());
    const std::string comment = input.text(input.byte() * kCommentUnit);
    std::uint64_t seed = 0;
    for (int i = 0; i < 4; ++i) seed = seed << 8 | input.byte();
    const unsigned copies = flags >> kCopiesShift;
    const Bytes data = expand(input.rest(), copies * copies);

    const Scratch& scratch = Scratch::get();
    const std::string path = scratch.file("out.gz");
    if (flags & kFlagExisting) write_whole(path, kOlderFile.data(), kOlderFile.size());
    const int descriptors = descriptor_count();

    vendrel::vendrel_handle handle = vendrel::gzip_open(path.c_str(), VENDREL_MODE_WRITE);
    FUZZ_CHECK(handle != nullptr);
    // Permissions and a time drawn from the seed; the owner keeps read and write so the check
    // below can read the file.
    const auto permissions = static_cast<std::uint32_t>(seed & 07777) | 0600;
    const auto seconds = static_cast<std::int64_t>(seed >> 1) - (1ll << 30);
    FUZZ_CHECK(vendrel::gzip_SetFileInfo(handle, permissions, seconds, 0) != 0);
    FUZZ_CHECK(vendrel::gzip_SetParams(handle, name.c_str(), comment.c_str(), level, threads) != 0);
    Rng rng(seed);
    Rng lending(seed ^ kLendingSeed);  // apart, so the slices stay those of earlier runs
    std::size_t done = 0;
    while (done < data.size()) {
        const auto piece = static_cast<std::int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(piece_size(rng)), data.size() - done));
        if (lending.below(2) == 0) {
            FUZZ_CHECK(vendrel::gzip_write(handle, data.data() + done, piece) == piece);
        } else {
            // The same slice read into lent space, over as many loans as it takes.
            for (std::int32_t put = 0; put < piece;) {
                void* space = nullptr;
                const std::int32_t lent = vendrel::gzip_lend(handle, &space);
                FUZZ_CHECK(lent > 0 && space != nullptr);
                const std::int32_t n = std::min(lent, piece - put);
                std::memcpy(space, data.data() + done + static_cast<std::size_t>(put),
                            static_cast<std::size_t>(n));
                FUZZ_CHECK(vendrel::gzip_take(handle, n) == n);
                put += n;
            }
        }
        done += static_cast<std::size_t>(piece);
        FUZZ_CHECK(vendrel::gzip_progress(handle) == done);
        FUZZ_CHECK(vendrel::gzip_GetErrorCode(handle) == 0);
    }

    bool read_ok;
    if (flags & kFlagAbort) {
        FUZZ_CHECK(vendrel::gzip_abort(&handle) == 0);
        FUZZ_CHECK(handle == nullptr);
        FUZZ_CHECK(descriptor_count() == descriptors);
        // Given up: no temporary file left, and the older file exactly as it was.
        if (flags & kFlagExisting) {
            FUZZ_CHECK(scratch.entries() == std::vector<std::string>{"out.gz"});
            FUZZ_CHECK(read_whole(path, read_ok) == kOlderFile && read_ok);
        } else {
            FUZZ_CHECK(scratch.entries().empty());
        }
        scratch.clear();
        return 0;
    }

    FUZZ_CHECK(vendrel::gzip_close(&handle) == 0);
    FUZZ_CHECK(handle == nullptr);
    FUZZ_CHECK(descriptor_count() == descriptors);
    FUZZ_CHECK(scratch.entries() == std::vector<std::string>{"out.gz"});

    const Bytes file = read_whole(path, read_ok);
    FUZZ_CHECK(read_ok);
    check_single_member(file, data);
    const ReaderResult ours = read_with_reader(path, file.size(), {65536}, kCheckCap);
    FUZZ_CHECK(ours.opened && ours.status == Z_STREAM_END && ours.data == data);
    FUZZ_CHECK(ours.name == stored(name, kMaxName));
    FUZZ_CHECK(ours.full_name == stored(name, kMaxFullName));
    struct stat st {};
    FUZZ_CHECK(::stat(path.c_str(), &st) == 0);
    FUZZ_CHECK((st.st_mode & 07777) == (permissions & 0777));
    FUZZ_CHECK(st.st_mtim.tv_sec == seconds);
    FUZZ_CHECK(ours.comment == stored(comment, kMaxComment));
    scratch.clear();
    return 0;
}

}  // namespace zwfuzz
