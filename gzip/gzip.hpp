// The program's own gzip file module (RFC 1952, compression method 8). Reading runs on a raw
// inflate engine, ISA-L's or zlib's (inflate_engine.hpp), decoding ahead on helper threads where
// that pays (parallel_inflate.hpp, stream_ahead.hpp); a write handle finishes a raw deflate
// stream with zlib and writes the trailer.
//
// A gzip file is reached through a handle, a pointer to one TGzipRec; nullptr means no handle.
// Operations report failure by a nullptr handle (gzip_open) or a status code (everything else)
// and keep the last status in the record. Nothing is thrown.
//
// Calling order: gzip_open, then any number of gzip_read / gzip_progress / gzip_GetErrorCode,
// then exactly one gzip_close. Handles are independent; the module keeps no global state, so
// separate handles may be used side by side, but one handle belongs to one thread at a time.
//
// Status values (ErrorCode and the results of the operations):
//    0  Z_OK            nothing has gone wrong yet
//    1  Z_STREAM_END    read: every member of the file has been read and its trailer matched;
//                       write: the finishing deflate is complete
//   -1  Z_ERRNO         the file does not begin with 1F 8B; the file ends inside a header
//                       (header cut short); a read was asked of a write handle; a write to the
//                       file fell short; a final check when closing a write handle failed
//   -2  Z_STREAM_ERROR  reading from the file failed (compressed data, a header or a trailer)
//   -3  Z_DATA_ERROR    method not 8; a reserved flag bit set; MTIME cut short; a trailer cut
//                       short or not matching (CRC-32, or ISIZE, the member's length modulo
//                       2^32); a following member whose header is refused; corrupt deflate
//                       data (from inflate)
//   -4  Z_MEM_ERROR     the inflate engine or zlib's deflate could not get memory
//   -5  Z_BUF_ERROR     the file ends inside the deflate data (from inflate)
//
// Files and members of any size are read: every count and offset is 64 bits wide.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "platform/file.hpp"

namespace gzip {

// The mode value that opens a handle for writing; any other value opens for reading.
constexpr int GZIP_MODE_WRITE = 0xFFFF;

// Which check of a member's trailer failed, when ErrorCode became -3 there (FailedCheck).
enum TrailerCheck : std::uint8_t {
    kCheckNone = 0,        // no trailer check has failed
    kCheckCrc = 1,         // the stored CRC-32 differs from the data's
    kCheckLength = 2,      // the stored length (ISIZE) differs from the data's
    kCheckTrailerCut = 3,  // the file ends inside the trailer
    kCheckNextHeader = 4,  // the header of a following member is refused or cut short
};

constexpr int kBufferSize = 4096;   // compressed bytes moved between file and engine at once
constexpr int kOrigNameSize = 80;   // stored name as shown: at most 79 characters and a NUL
constexpr int kFullNameSize = 256;  // stored name whole: at most 255 bytes (no file system
                                    // takes a longer name) and a NUL
constexpr int kCommentSize = 255;   // stored comment: at most 254 characters and a NUL

struct TGzipRec {
    platform::File FileHandle;          // the gzip file
    z_stream Stream;                    // write: zlib's raw deflate (read handles use an engine)
    std::uint16_t Mode;                 // 0 read handle, GZIP_MODE_WRITE write handle
    unsigned char Buffer[kBufferSize];  // compressed input (read) or output (write)
    std::int32_t ErrorCode;             // last status, see the table above
    std::int64_t DataStart;             // read: file offset of the current member's deflate data
    std::uint8_t ExtraFlags;            // read: the first member's XFL byte
    std::uint32_t ModTime;              // read: the first member's MTIME; write: 0
    char OrigName[kOrigNameSize];       // read: the first member's FNAME, cut to 79 characters
    char Comment[kCommentSize];         // read: the first member's FCOMMENT, cut to 254 characters
    std::uint32_t Crc;                  // CRC-32 of the current member's uncompressed bytes so far
                                        // (read: of output decoded ahead on other threads, each
                                        // stretch counts once handed out whole; so it is exact
                                        // at every member's end, where the trailer is checked)
    std::uint64_t BytesOut;             // read: uncompressed bytes handed out; write: bytes written
    std::uint64_t BytesIn;         // read: the file's size; write: uncompressed bytes handed in
    std::uint64_t Position;        // read: bytes of the file consumed so far
    std::uint64_t MemberStart;     // read: BytesOut when the current member began
    char FullName[kFullNameSize];  // read: the first member's FNAME whole, unless NameCut
    bool NameCut;                  // read: the stored name was longer than 255 bytes, so
                                   // FullName holds only its first 255
    TrailerCheck FailedCheck;      // read: which trailer check set ErrorCode -3, if one did
    std::uint64_t TrailingBytes;   // read, once ErrorCode is 1: bytes after the last member that
                                   // begin no member and are not all zeros (padding), so were
                                   // not read; 0 when the file ends with its last member or
                                   // with zeros
};

using PGzipRec = TGzipRec*;

// Opens the gzip file at `path`. mode GZIP_MODE_WRITE creates (or truncates) the file and sets
// up raw deflate; no header is written. Any other mode opens an existing file for reading; its
// two low bits select the access (0 read, 1 write, 2 both) and bits 4-7 the sharing (0x00/0x10
// nobody else, 0x20 others may read, 0x30 others may write, 0x40 everybody), see platform/file.hpp.
// A read handle has read the first member's header and stands on its first deflate byte; a header
// cut short after MTIME (or inside an optional field) still opens, with ErrorCode -1.
// Returns nullptr on any failure (nil path, no memory, the file cannot be opened or created, the
// header is refused), with nothing left open.
PGzipRec gzip_open(const char* path, int mode);

// Read handle: decodes on at most `max_workers` helper threads (0: as many as gzip_open chose,
// one per usable processor up to its own cap; 1: none at all, the caller's thread alone reads).
// Call it before the first gzip_read; later it changes nothing. The bytes handed out are the same
// for any count. Returns 0, or -1 for nullptr, a write handle or a call after the first read.
std::int32_t gzip_SetMaxWorkers(PGzipRec handle, unsigned max_workers);

// Read handle: a deflate stream without pieces stays on one decoding thread however many cores
// there are, for a caller that cannot take its bytes faster than that thread makes them (a
// tarball of small files, whose files are created one by one): decoding it in chunks on many
// threads would only take cores and memory from it. Takes effect for the streams the handle
// starts decoding ahead after the call (also after reads), and for the one the first read
// started: it takes its chunks only from the next read on. Returns 0, or -1 for nullptr, a write
// handle, or while a stream is being decoded ahead that this call no longer changes.
std::int32_t gzip_KeepStreamOnOneThread(PGzipRec handle);

// Reads up to `count` uncompressed bytes into `buffer` (which holds at least count bytes).
// Returns the number placed, or a negative status, which is then also in ErrorCode. Fewer than
// count are placed only when the reading ends in this call: the last member ends (ErrorCode 1),
// or a failure is met (ErrorCode negative) after some bytes were placed. Those bytes are every
// byte decoded before the failure (a trailer that does not match comes after all of its member's
// data; damaged deflate data ends where the inflate engine stops), so a caller that keeps what it
// read keeps all that was decoded. A call that meets a failure before placing a byte returns the
// status. Once ErrorCode is 1, reads return 0; once it is negative, they return it unchanged.
// So a caller reads while the result is positive and ErrorCode 0, writes what every positive
// result placed, and then asks ErrorCode how the reading ended. count 0 returns 0 and changes
// nothing. Every member of the file is read, each checked against its own CRC-32 and ISIZE;
// bytes after a member that do not start with 1F 8B end the gzip data: zeros (padding) pass,
// anything else is counted in TrailingBytes (ErrorCode still 1: what was handed out is
// verified, but a damaged member may have been among them). nullptr handle: -1. Write handle:
// ErrorCode -1, returns -1.
std::int32_t gzip_read(PGzipRec handle, void* buffer, std::int32_t count);

// As gzip_read, with the same bytes in the same order, the same statuses and the same checks,
// but without a buffer of the caller's: sets *data to where the bytes handed out lie, valid until
// the next call on the handle (any read or view, or the close); the caller must not write there.
// What was decoded ahead on other threads is handed out where it lies, without a copy, a stretch
// at a time: fewer than count bytes may come even where the reading goes on. Anything else is
// copied into a block of the handle's (at most 64 KiB at once). *data is nullptr whenever the
// result is not positive. nullptr data: -2, and nothing is read. Reads and views may be mixed.
std::int32_t gzip_read_view(PGzipRec handle, const unsigned char** data, std::int32_t count);

// Read handle: bytes of the gzip file consumed so far (headers, deflate data, trailers); after the
// last byte of a well-formed file it equals the file's size. 0 for nullptr.
std::uint64_t gzip_progress(PGzipRec handle);

// The last status (table above); 0 for nullptr.
std::int32_t gzip_GetErrorCode(PGzipRec handle);

// Closes the handle held in the caller's variable, releases everything and sets the variable to
// nullptr. Read handle: 0 (zlib's inflateEnd result; it does not say how the reads ended, ask
// gzip_GetErrorCode before closing). Write handle: finishes the deflate stream and writes the
// trailer; 0 when the file is complete and consistent, otherwise a negative status.
// A failing close of the file itself makes the result -1. nullptr handle: -2, nothing else happens.
// Order: a read handle's helper threads are stopped and joined first, then the file is closed, so
// no thread of the handle touches the file (or a descriptor reused for another file) afterwards.
std::int32_t gzip_close(PGzipRec& handle);

}  // namespace gzip
