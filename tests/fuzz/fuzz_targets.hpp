// The fuzz targets. Each takes one input and returns 0; a broken rule crashes the process (see
// FUZZ_CHECK), which is what libFuzzer and the corpus replay test look for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zwfuzz {

// The input is a gzip file: our reader reads it with request sizes drawn from the input, again
// with the commands' block size, and the results are compared with each other and with zlib.
int FuzzGzipRead(const std::uint8_t* data, std::size_t size);

// The input is a gzip file: UnpackFile turns it into a file in a scratch folder, which must then
// hold what our reader reads from it, under the expected name, and nothing else.
int FuzzUnpack(const std::uint8_t* data, std::size_t size);

// The input describes data, write sizes and header texts: vendrel writes a gzip file from them
// (or gives it up), and our reader and zlib must both read back exactly that data.
int FuzzVendrel(const std::uint8_t* data, std::size_t size);

// The input is a raw deflate stream, or anything: the compression library's block walker must
// stay inside it and agree with zlib on where every stream that zlib can inflate ends.
int FuzzDeflateWalk(const std::uint8_t* data, std::size_t size);

// The input is two control bytes (how to slice the input and output, how much of what follows
// is history), then a raw deflate stream or anything: the build's inflate engine must agree with
// zlib's inflate on the outcome and the bytes.
int FuzzInflate(const std::uint8_t* data, std::size_t size);

// The input is a level, where to cut, and data: the zlib deflate engine's pieces must inflate to
// the data, and to the same bytes as the libdeflate engine's where the build has both.
int FuzzDeflateEngines(const std::uint8_t* data, std::size_t size);

// The input is a tar archive (or anything): gzipped by the target, UnpackTarball makes it a folder
// in a scratch folder, where nothing may escape, stay behind or lead outside.
int FuzzTarball(const std::uint8_t* data, std::size_t size);

// The input is two control bytes, then a raw deflate stream or anything: the decoder of one stream
// in chunks (from the start, and from a bit the control bytes choose with a made-up window) and
// the chunked reader on a file must agree with zlib's inflate on the outcome and the bytes.
int FuzzChunkedInflate(const std::uint8_t* data, std::size_t size);

}  // namespace zwfuzz
