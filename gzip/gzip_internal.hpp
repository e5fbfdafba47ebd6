// Pieces of the gzip module shared between its source files; not part of its interface.
#pragma once

#include <cstdint>
#include <memory>

#include "gzip/gzip.hpp"
#include "gzip/inflate_engine.hpp"

namespace gzip::detail {

// A read handle: the public record and what only the reader sees. gzip_open makes one for every
// read handle and gzip_close deletes it as one; the record's own z_stream stays unused.
struct ReadRec : TGzipRec {
    std::unique_ptr<InflateEngine> inflater;
    InflateIo io;  // the engine's place in Buffer between reads
};

inline ReadRec& read_record(TGzipRec& rec) {
    return static_cast<ReadRec&>(rec);
}

// One header byte, read from the file with one read. Gives 0 without touching the file when
// ErrorCode is already set; a failed read or the end of the file sets ErrorCode to -1.
unsigned char get_byte(TGzipRec& rec);

// Reads a member header from the file's current position. Returns false (with ErrorCode -1 or
// -3) when the header is refused. A header cut short after MTIME is accepted with ErrorCode -1.
// `first` says whether this is the file's first member, whose fields are kept in the record.
bool check_header(TGzipRec& rec, bool first);

// Finishes a write handle: flushes deflate, writes the trailer and checks the file's size.
std::int32_t finish_write(TGzipRec& rec);

// Reads a 32-bit little-endian word from the file in one read; false when fewer than 4 bytes came.
bool read_word(TGzipRec& rec, std::uint32_t& word);

}  // namespace gzip::detail
