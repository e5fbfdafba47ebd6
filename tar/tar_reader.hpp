// The tar layer of a tarball, read as a stream of entries. Toolkit-free; no file is touched here:
// the bytes come from the caller (the gzip reader's output) and the entries go back to it.
//
// Only libarchive's tar reader is used (ustar, pax, GNU, v7 and their relatives), with no
// decompression filter: the gzip layer is ours. Nothing is thrown; failures come back as kFailed
// with a message in English for logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tar {

// The size of one tar header (and of the blocks the format counts in).
constexpr std::size_t kHeaderSize = 512;

// True when `data` begins with a tar header whose checksum is right (unsigned or, as some old
// writers summed, signed bytes) and that is not all zeros: what every tar flavour begins with. An
// archive with no entry at all (only its zero end blocks) does not count: there is no folder in
// it to make.
bool LooksLikeTar(const unsigned char* data, std::size_t size);

// Sets the character type of the process's locale to UTF-8 when it is still the plain C one, once:
// libarchive converts names through the locale, and Debian's 3.6.2 crashed on a UTF-8 name in the
// C locale. Only LC_CTYPE changes (numbers and messages keep theirs). The reader calls it itself;
// a program with threads that use the locale calls it early in main, before they start.
void PrepareLocale();

enum class Kind {
    kFile,      // a regular file (also a contiguous file)
    kFolder,
    kSymlink,   // `link` holds the target as stored
    kHardLink,  // `link` holds the name of the earlier entry it is another name of
    kDevice,    // a character or block device
    kFifo,
    kSocket,
    kOther,     // anything the reader does not know
};

struct Entry {
    Kind kind = Kind::kOther;
    std::string path;  // as stored (pax and GNU long names whole), in UTF-8: a name that is not
                       // valid UTF-8 is read as ISO-8859-1, as stored gzip names are
    std::string link;  // link target or earlier name, the same way
    std::int64_t size = 0;       // bytes of the file (sparse files: with their holes)
    std::uint32_t mode = 0;      // permission bits as stored (also set-id and sticky)
    bool has_mtime = false;
    std::int64_t mtime = 0;      // seconds since 1970 UTC
    std::int32_t mtime_nsec = 0;
};

// Where the tar bytes come from. Read points `data` at the next stretch and gives its length; 0
// at the end of the bytes, a negative value when they could not be had (the caller knows why).
// The stretch stays valid until the next call.
class Source {
  public:
    virtual ~Source() = default;
    virtual std::int64_t Read(const void*& data) = 0;
};

enum class Status {
    kOk,      // an entry (Next) or a stretch of its data (Data)
    kEnd,     // the archive (Next) or the entry's data (Data) ended well
    kFailed,  // the tar data is damaged or the source failed; nothing more can be read
};

class Reader {
  public:
    explicit Reader(Source& source);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next entry's header. Its data, if any, is read with Data before the next call (or
    // skipped by that call).
    Status Next(Entry& entry);

    // The next stretch of the current entry's data and its offset in the file; a sparse file's
    // holes are the gaps between one stretch's end and the next offset (or the file's size).
    Status Data(const void*& data, std::size_t& size, std::int64_t& offset);

    // What went wrong, in English, after kFailed.
    const std::string& error() const { return error_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
};

}  // namespace tar
