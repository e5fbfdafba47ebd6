// The gzip member header (RFC 1952, section 2.3):
//   ID1 ID2 CM FLG MTIME(4) XFL OS [XLEN(2) extra] [FNAME 0] [FCOMMENT 0] [CRC16(2)]
#include <string>

#include "gzip/gzip_format.hpp"
#include "gzip/gzip_internal.hpp"
#include "platform/path.hpp"

namespace gzip::detail {

namespace {

// Takes bytes up to a zero byte (or until a read fails) and keeps the first `keep` of them in
// `text`. Tells whether the text was longer than that.
bool read_zero_terminated(TGzipRec& rec, std::string& text, std::size_t keep) {
    text.clear();
    bool cut = false;
    while (true) {
        const unsigned char c = get_byte(rec);
        if (c == 0 || rec.ErrorCode != 0) break;
        if (text.size() < keep)
            text.push_back(static_cast<char>(c));
        else
            cut = true;
    }
    return cut;
}

// The status of a header read that came short with `got` bytes (-1: it failed): a file that ends
// there is a header cut short, a failed read a file that could not be read (it may be whole).
std::int32_t short_read_status(std::int64_t got) {
    return got < 0 ? Z_STREAM_ERROR : Z_ERRNO;
}

// Skips the extra field. Its length comes in one read of two bytes; a field that runs past the
// end of the file is a header cut short, like any other.
void skip_extra(TGzipRec& rec) {
    unsigned char length_bytes[2];
    const std::int64_t got = platform::read(rec.FileHandle, length_bytes, 2);
    if (got != 2) {
        rec.ErrorCode = short_read_status(got);
        return;
    }
    std::int64_t remaining = length_bytes[0] | (length_bytes[1] << 8);
    while (remaining > 0) {
        const std::int64_t chunk = remaining < kBufferSize ? remaining : kBufferSize;
        const std::int64_t n = platform::read(rec.FileHandle, rec.Buffer, chunk);
        if (n != chunk) {
            rec.ErrorCode = short_read_status(n);
            return;
        }
        remaining -= chunk;
    }
}

}  // namespace

unsigned char get_byte(TGzipRec& rec) {
    if (rec.ErrorCode != Z_OK) return 0;
    unsigned char c;
    const std::int64_t got = platform::read(rec.FileHandle, &c, 1);
    if (got != 1) {
        rec.ErrorCode = short_read_status(got);
        return 0;
    }
    return c;
}

std::int32_t read_word(TGzipRec& rec, std::uint32_t& word) {
    unsigned char bytes[4];
    const std::int64_t got = platform::read(rec.FileHandle, bytes, 4);
    if (got != 4) return got < 0 ? Z_STREAM_ERROR : Z_BUF_ERROR;
    word = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
    return Z_OK;
}

bool check_header(TGzipRec& rec, bool first) {
    if (first) {
        rec.ModTime = 0;
        rec.OrigName[0] = '\0';
        rec.FullName[0] = '\0';
        rec.Comment[0] = '\0';
        rec.NameCut = false;
    }
    rec.Crc = 0;

    if (get_byte(rec) != kId1 || get_byte(rec) != kId2) {
        if (rec.ErrorCode != Z_STREAM_ERROR) rec.ErrorCode = Z_ERRNO;
        return false;
    }
    if (get_byte(rec) != kMethodDeflate) {
        rec.ErrorCode = rec.ErrorCode != Z_OK ? rec.ErrorCode : Z_DATA_ERROR;
        return false;
    }
    const unsigned char flags = get_byte(rec);
    if (rec.ErrorCode != Z_OK) return false;
    if (flags & kFlagsReserved) {
        rec.ErrorCode = Z_DATA_ERROR;
        return false;
    }
    std::uint32_t mtime;
    const std::int32_t got_mtime = read_word(rec, mtime);
    if (got_mtime != Z_OK) {
        rec.ErrorCode = got_mtime == Z_STREAM_ERROR ? Z_STREAM_ERROR : Z_DATA_ERROR;
        return false;
    }

    // From here on a short file is accepted as a header cut short: ErrorCode stays -1 (-2 for a
    // read that failed) and the first read reports it.
    const unsigned char xfl = get_byte(rec);
    get_byte(rec);  // OS: which system wrote the file; nothing depends on it
    if (first) {
        rec.ModTime = mtime;
        rec.ExtraFlags = xfl;
    }
    if ((flags & kFlagExtra) && rec.ErrorCode == Z_OK) skip_extra(rec);
    std::string text;
    if (flags & kFlagName) {
        const bool cut = read_zero_terminated(rec, text, kFullNameSize - 1);
        if (first) {
            platform::copy_bounded(rec.OrigName, kOrigNameSize, text);
            platform::copy_bounded(rec.FullName, kFullNameSize, text);
            rec.NameCut = cut;
        }
    }
    if (flags & kFlagComment) {
        read_zero_terminated(rec, text, kCommentSize - 1);
        if (first) platform::copy_bounded(rec.Comment, kCommentSize, text);
    }
    if (flags & kFlagHeaderCrc) {
        // The header CRC protects only the header, whose fields are checked one by one anyway.
        get_byte(rec);
        get_byte(rec);
    }
    return true;
}

}  // namespace gzip::detail
