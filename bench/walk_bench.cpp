// Where one thread's compression time goes, piece by piece: libdeflate's compressor, the CRC and
// the block walk that finds each piece's last block (vendrel/deflate_walk.hpp), in CPU seconds of
// this process, over a file cut into the engine's pieces.
//
//   walk_bench FILE [LEVEL] [ROUNDS]
//
// Every piece is compressed once (timed), then its CRC is taken and its stream walked ROUNDS
// times each (timed; the median round counts). The walk's share of the compressor's time is the
// figure to watch. Run it pinned to one core (taskset -c K) on a file in tmpfs. Untimed, every
// piece's bounds are then held against the block ends zlib's inflate stops at, so a faster walk
// that lands anywhere else fails here.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "vendrel/deflate_piece.hpp"
#include "vendrel/deflate_walk.hpp"
#include "vendrel/engine.hpp"

namespace {

double cpu_seconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Where zlib sees the last block begin and the stream end (in bits; the end rounded up to a whole
// byte), from the block boundaries inflate stops at with Z_BLOCK. False when it finds no end.
bool zlib_bounds(const std::vector<unsigned char>& stream, std::uint64_t& last_header_bit,
                 std::uint64_t& end_byte) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    std::vector<unsigned char> out(1u << 16);
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    constexpr int kUnusedBitsMask = 63, kInFinalBlock = 64, kAtBlockEnd = 128;
    bool ended = false;
    while (true) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int status = inflate(&z, Z_BLOCK);
        if (status == Z_STREAM_END) {
            ended = true;
            end_byte = z.total_in;
            break;
        }
        if (status != Z_OK) break;  // Z_BUF_ERROR: cut short, no progress possible
        if ((z.data_type & kAtBlockEnd) && !(z.data_type & kInFinalBlock))
            last_header_bit = z.total_in * 8 - (z.data_type & kUnusedBitsMask);
    }
    inflateEnd(&z);
    return ended;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: walk_bench FILE [LEVEL] [ROUNDS]\n");
        return 2;
    }
    const int level = argc > 2 ? std::atoi(argv[2]) : 6;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    if (!file.eof() && !file) {
        std::fprintf(stderr, "walk_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::size_t piece = vendrel::detail::kPieceSize;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    if (!compressor) return 1;
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor, piece);

    std::vector<std::vector<unsigned char>> streams;
    std::size_t compressed = 0;
    const double start = cpu_seconds();
    for (std::size_t at = 0; at < data.size(); at += piece) {
        std::vector<unsigned char> out(bound);
        const std::size_t n = std::min(piece, data.size() - at);
        out.resize(libdeflate_deflate_compress(compressor, data.data() + at, n, out.data(), bound));
        compressed += out.size();
        streams.push_back(std::move(out));
    }
    const double compress_s = cpu_seconds() - start;
    libdeflate_free_compressor(compressor);

    auto walker = std::make_unique<vendrel::detail::DeflateWalker>();
    std::vector<double> walk_s, crc_s;
    std::uint32_t crc_sum = 0;
    for (int round = 0; round < rounds; ++round) {
        double t = cpu_seconds();
        for (const auto& stream : streams) {
            vendrel::detail::BlockBounds bounds;
            if (!walker->find_last_block(stream.data(), stream.size(), bounds)) {
                std::fprintf(stderr, "walk_bench: the walk failed on a piece\n");
                return 1;
            }
        }
        walk_s.push_back(cpu_seconds() - t);
        t = cpu_seconds();
        for (std::size_t at = 0; at < data.size(); at += piece)
            crc_sum +=
                vendrel::detail::piece_crc32(data.data() + at, std::min(piece, data.size() - at));
        crc_s.push_back(cpu_seconds() - t);
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
        vendrel::detail::BlockBounds bounds;
        std::uint64_t last_header_bit = 0, end_byte = 0;
        if (!walker->find_last_block(streams[i].data(), streams[i].size(), bounds) ||
            !zlib_bounds(streams[i], last_header_bit, end_byte) ||
            bounds.last_header_bit != last_header_bit || (bounds.end_bit + 7) / 8 != end_byte) {
            std::fprintf(stderr, "walk_bench: piece %zu: the walk and zlib disagree\n", i);
            return 1;
        }
    }
    const double walk = median(walk_s), crc = median(crc_s);
    std::printf("%s level %d: %zu bytes in %zu pieces, %zu compressed (crc sum %08x)\n", argv[1],
                level, data.size(), streams.size(), compressed, static_cast<unsigned>(crc_sum));
    std::printf("compress %.3f s, walk %.4f s (%.2f %%), crc %.4f s (%.2f %%)\n", compress_s, walk,
                100 * walk / compress_s, crc, 100 * crc / compress_s);
    return 0;
}
