// zlib_inflate_loop IN OUT: the plainest gzip decompressor we can write on zlib, as the floor the
// benchmark holds our own reader against. It has the reader's shape and nothing more: compressed
// bytes come from the file in 4 KiB reads, raw inflate (no zlib header handling) fills a 64 KiB
// block, each full block is written out, CRC-32 and length are checked against the trailer. No
// progress, no events, no handle record, one member. The file work goes through the program's
// file layer so the difference to zwbench is the gzip module and the command, not the I/O calls.
//
// Exit status: 0 the file was decompressed and its trailer matched; 1 wrong arguments; 2 a file
// could not be opened, read or written (OUT must not exist yet); 3 the gzip data is damaged.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/file.hpp"

namespace {

constexpr std::int64_t kReadBlock = 4096;    // compressed bytes per read, as our reader does
constexpr std::int64_t kWriteBlock = 65536;  // uncompressed bytes per write, as our command does
constexpr int kRawWindowBits = -15;          // raw deflate: the gzip framing is ours to handle
constexpr int kFixedHeaderSize = 10;
constexpr int kTrailerSize = 8;

constexpr unsigned char kMagic1 = 0x1F;
constexpr unsigned char kMagic2 = 0x8B;
constexpr unsigned char kMethodDeflate = 8;
constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr unsigned char kFlagReserved = 0xE0;

constexpr int kExitUsage = 1;
constexpr int kExitIo = 2;
constexpr int kExitData = 3;

// Compressed input in 4 KiB blocks; the header and trailer parsers take it a byte at a time,
// inflate takes whatever is buffered.
class Input {
  public:
    explicit Input(platform::File file) : file_(std::move(file)) {}

    // false at the end of the file or when the read failed (failed() tells which).
    bool refill() {
        const std::int64_t got = platform::read(file_, buffer_, kReadBlock);
        if (got < 0) failed_ = true;
        next_ = buffer_;
        left_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        return left_ > 0;
    }

    // false when the file ends (or fails) before a byte is there.
    bool byte(unsigned char& value) {
        if (left_ == 0 && !refill()) return false;
        value = *next_++;
        --left_;
        return true;
    }

    bool skip(std::size_t count) {
        unsigned char ignored = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (!byte(ignored)) return false;
        return true;
    }

    bool skip_text() {
        unsigned char c = 1;
        while (c != 0)
            if (!byte(c)) return false;
        return true;
    }

    unsigned char*& next() { return next_; }
    std::size_t& left() { return left_; }
    bool failed() const { return failed_; }

  private:
    platform::File file_;
    unsigned char buffer_[kReadBlock];
    unsigned char* next_ = buffer_;
    std::size_t left_ = 0;
    bool failed_ = false;
};

// Owns one raw inflate stream.
struct Inflater {
    z_stream stream{};
    bool ready = false;
    Inflater() { ready = inflateInit2(&stream, kRawWindowBits) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

int fail(int code, const char* what) {
    std::fprintf(stderr, "zlib_inflate_loop: %s\n", what);
    return code;
}

// Reads the member header up to the first deflate byte. false when it is cut short or refused.
bool read_header(Input& in) {
    unsigned char fixed[kFixedHeaderSize];
    for (unsigned char& b : fixed)
        if (!in.byte(b)) return false;
    if (fixed[0] != kMagic1 || fixed[1] != kMagic2 || fixed[2] != kMethodDeflate) return false;
    const unsigned char flags = fixed[3];
    if (flags & kFlagReserved) return false;
    if (flags & kFlagExtra) {
        unsigned char lo = 0, hi = 0;
        if (!in.byte(lo) || !in.byte(hi) || !in.skip(lo | (hi << 8))) return false;
    }
    if ((flags & kFlagName) && !in.skip_text()) return false;
    if ((flags & kFlagComment) && !in.skip_text()) return false;
    if ((flags & kFlagHeaderCrc) && !in.skip(2)) return false;
    return true;
}

bool write_block(platform::File& out, const unsigned char* data, std::int64_t count) {
    return count == 0 || platform::write(out, data, count) == count;
}

// Inflates the member's deflate data into `out`. Returns 0, kExitIo or kExitData.
int inflate_member(Input& in, platform::File& out, std::uint32_t& crc, std::uint64_t& length) {
    Inflater inflater;
    if (!inflater.ready) return fail(kExitIo, "inflateInit2 failed");
    z_stream& s = inflater.stream;
    auto block = std::make_unique<unsigned char[]>(kWriteBlock);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        s.next_out = block.get();
        s.avail_out = static_cast<uInt>(kWriteBlock);
        while (s.avail_out > 0 && status != Z_STREAM_END) {
            if (in.left() == 0 && !in.refill())
                return in.failed() ? fail(kExitIo, "read failed")
                                   : fail(kExitData, "file ends inside the deflate data");
            s.next_in = in.next();
            s.avail_in = static_cast<uInt>(in.left());
            status = inflate(&s, Z_NO_FLUSH);
            in.next() = s.next_in;
            in.left() = s.avail_in;
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return fail(kExitData, "corrupt deflate data");
        }
        const std::int64_t produced = kWriteBlock - s.avail_out;
        crc = crc32(crc, block.get(), static_cast<uInt>(produced));
        length += static_cast<std::uint64_t>(produced);
        if (!write_block(out, block.get(), produced)) return fail(kExitIo, "write failed");
    }
    return 0;
}

// Checks CRC-32 and ISIZE (length modulo 2^32). Returns 0, kExitIo or kExitData.
int check_trailer(Input& in, std::uint32_t crc, std::uint64_t length) {
    unsigned char t[kTrailerSize];
    for (unsigned char& b : t)
        if (!in.byte(b))
            return in.failed() ? fail(kExitIo, "read failed")
                               : fail(kExitData, "trailer cut short");
    auto le32 = [](const unsigned char* p) {
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    };
    if (le32(t) != crc) return fail(kExitData, "CRC-32 does not match");
    if (le32(t + 4) != static_cast<std::uint32_t>(length))
        return fail(kExitData, "length does not match");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail(kExitUsage, "usage: zlib_inflate_loop IN OUT");
    platform::File source = platform::open_existing(argv[1], platform::kAccessRead);
    if (!source) return fail(kExitIo, "cannot open the input");
    Input in(std::move(source));
    if (!read_header(in))
        return in.failed() ? fail(kExitIo, "read failed") : fail(kExitData, "bad gzip header");

    platform::File out = platform::create_new(argv[2]);
    if (!out) return fail(kExitIo, "cannot create the output (does it exist already?)");
    std::uint32_t crc = crc32(0L, Z_NULL, 0);
    std::uint64_t length = 0;
    int result = inflate_member(in, out, crc, length);
    if (result == 0) result = check_trailer(in, crc, length);
    if (out.close() != 0 && result == 0) result = fail(kExitIo, "closing the output failed");
    if (result != 0) platform::remove_file(argv[2]);
    return result;
}
