// Where one thread's compression time goes, piece by piece: libdeflate's compressor, the CRC and
// the block walk that finds each piece's last block (vendrel/deflate_walk.hpp), in CPU seconds of
// this process, over a file cut into the engine's pieces.
//
//   walk_bench FILE [LEVEL] [ROUNDS]
//
// Every piece is compressed once (timed), then its CRC is taken and its stream walked ROUNDS
// times each (timed; the median round counts). The walk's share of the compressor's time is the
// figure to watch. Run it pinned to one core (taskset -c K) on a file in tmpfs.
#include <libdeflate.h>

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
    const double walk = median(walk_s), crc = median(crc_s);
    std::printf("%s level %d: %zu bytes in %zu pieces, %zu compressed (crc sum %08x)\n", argv[1],
                level, data.size(), streams.size(), compressed, static_cast<unsigned>(crc_sum));
    std::printf("compress %.3f s, walk %.4f s (%.2f %%), crc %.4f s (%.2f %%)\n", compress_s, walk,
                100 * walk / compress_s, crc, 100 * crc / compress_s);
    return 0;
}
