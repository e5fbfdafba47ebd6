// The build's inflate engine (ISA-L in a normal build) against zlib's inflate on raw deflate data:
// both reach the stream's end or neither does, the same bytes up to where either stopped, and on
// success the same bytes and the same stream length, whatever the sizes of the input and output
// slices the engine is given (the one allowed difference is in fuzz_support.hpp). How a failure
// is named (corrupt data, or input cut short) may differ between engines; the reader lets zlib
// settle that.
#include <zlib.h>

#include <algorithm>

#include "gzip/inflate_engine.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/fuzz_targets.hpp"

namespace zwfuzz {

namespace {

constexpr std::size_t kOutputCap = 8u << 20;
constexpr std::size_t kControlBytes = 2;  // slice seed, history length
constexpr std::size_t kHistoryStep = 256;

enum class Outcome { End, Corrupt, CutShort, Capped };

struct Inflated {
    Outcome outcome = Outcome::CutShort;
    Bytes data;
    std::uint64_t used = 0;
    bool code_set_refused = false;  // zlib only: why it called the data corrupt
};

Inflated with_zlib(const Bytes& history, const unsigned char* in, std::size_t size) {
    Inflated result;
    z_stream s{};
    FUZZ_CHECK(inflateInit2(&s, -15) == Z_OK);
    if (!history.empty())
        FUZZ_CHECK(inflateSetDictionary(&s, history.data(), static_cast<uInt>(history.size())) ==
                   Z_OK);
    s.next_in = const_cast<unsigned char*>(in);
    s.avail_in = static_cast<uInt>(size);
    Bytes block(65536);
    while (true) {
        s.next_out = block.data();
        s.avail_out = static_cast<uInt>(block.size());
        const int status = inflate(&s, Z_NO_FLUSH);
        result.data.insert(result.data.end(), block.data(), s.next_out);
        if (status == Z_STREAM_END) {
            result.outcome = Outcome::End;
            break;
        }
        if (status == Z_DATA_ERROR) {
            result.outcome = Outcome::Corrupt;
            result.code_set_refused = is_code_set_refusal(s.msg);
            break;
        }
        if (status == Z_BUF_ERROR || (status == Z_OK && s.avail_in == 0 && s.avail_out > 0)) {
            result.outcome = Outcome::CutShort;
            break;
        }
        FUZZ_CHECK(status == Z_OK);
        if (result.data.size() >= kOutputCap) {
            result.outcome = Outcome::Capped;
            break;
        }
    }
    result.used = s.total_in;
    inflateEnd(&s);
    return result;
}

Inflated with_engine(const Bytes& history, const unsigned char* in, std::size_t size, Rng& rng) {
    Inflated result;
    auto engine = gzip::detail::InflateEngine::create();
    FUZZ_CHECK(engine != nullptr);
    FUZZ_CHECK(engine->reset(history.data(), history.size()) == Z_OK);
    gzip::detail::InflateIo io;
    io.next_in = in;
    std::size_t offered = 0;  // input handed to the engine so far
    Bytes block(65536);
    std::uint64_t last_used = 0;
    while (true) {
        if (io.avail_in == 0 && offered < size) {
            const std::size_t slice = std::min<std::size_t>(size - offered, 1 + rng.below(9000));
            io.avail_in = slice;
            offered += slice;
        }
        io.next_out = block.data();
        io.avail_out = 1 + rng.below(block.size());
        const std::size_t room = io.avail_out;
        const std::int32_t status = engine->inflate(io);
        result.data.insert(result.data.end(), block.data(), block.data() + (room - io.avail_out));
        FUZZ_CHECK(engine->used_in() >= last_used);  // never goes back
        FUZZ_CHECK(engine->used_in() <= offered);
        last_used = engine->used_in();
        if (status == Z_STREAM_END) {
            result.outcome = Outcome::End;
            break;
        }
        if (status == Z_DATA_ERROR) {
            result.outcome = Outcome::Corrupt;
            break;
        }
        if (status == Z_BUF_ERROR) {
            FUZZ_CHECK(io.avail_in == 0);  // input left over would have been used
            if (offered == size) break;    // cut short
            continue;
        }
        FUZZ_CHECK(status == Z_OK);
        if (result.data.size() >= kOutputCap) {
            result.outcome = Outcome::Capped;
            break;
        }
    }
    result.used = engine->used_in();
    return result;
}

}  // namespace

int FuzzInflate(const std::uint8_t* data, std::size_t size) {
    if (size < kControlBytes) return 0;
    Rng rng(data[0]);
    const std::size_t history_size = std::min<std::size_t>(
        {size - kControlBytes, data[1] * kHistoryStep, gzip::detail::kDeflateWindow});
    const Bytes history(data + kControlBytes, data + kControlBytes + history_size);
    const unsigned char* in = data + kControlBytes + history_size;
    const std::size_t in_size = size - kControlBytes - history_size;

    const Inflated theirs = with_zlib(history, in, in_size);
    const Inflated ours = with_engine(history, in, in_size, rng);
    const std::size_t common = std::min(ours.data.size(), theirs.data.size());
    FUZZ_CHECK(std::equal(ours.data.begin(),
                          ours.data.begin() + static_cast<std::ptrdiff_t>(common),
                          theirs.data.begin()));
    if (ours.outcome == Outcome::Capped || theirs.outcome == Outcome::Capped) return 0;
    // The engine may finish a stream whose code set zlib refuses (fuzz_support.hpp), never one
    // zlib refuses for anything else, and must finish every stream zlib finishes.
    if (ours.outcome == Outcome::End && theirs.outcome != Outcome::End) {
        FUZZ_CHECK(theirs.code_set_refused);
        return 0;
    }
    FUZZ_CHECK((ours.outcome == Outcome::End) == (theirs.outcome == Outcome::End));
    if (theirs.outcome == Outcome::End) {
        FUZZ_CHECK(ours.data == theirs.data);
        FUZZ_CHECK(ours.used == theirs.used);
    }
    return 0;
}

}  // namespace zwfuzz
