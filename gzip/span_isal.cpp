// The stretch decoder (deflate_span.hpp) on ISA-L's stateful inflate.
//
// Starting at a bit: ISA-L keeps the bits it has read ahead in read_in (read_in_length of them,
// lowest first), so a start inside a byte is that byte's upper bits put there before the first
// call. Stopping at a bit: the bytes before stop_bit's byte are given, then that byte with the
// bits from stop_bit on cleared, in a second call. When a block really ends at stop_bit, ISA-L
// starts on the next header and runs out of input in it: a header it cannot finish is put back
// (read_in as it was at the header's start, the bytes after it kept in tmp_in_buffer), so the
// position it stands at is the header's start. The cleared bits read as a stored block's header,
// which always waits for its length, so a block end at stop_bit is seen as "between blocks, at
// stop_bit" whatever the bit offset; a block end anywhere else leaves ISA-L inside a block, in a
// header that began elsewhere, or failed.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "gzip/deflate_span.hpp"

namespace gzip::detail {

namespace {

constexpr std::size_t kMaxStep = std::size_t{1} << 30;  // isal_inflate counts in 32 bits

class IsalSpan final : public SpanDecoder {
  public:
    IsalSpan() { isal_inflate_init(&state_); }

    SpanResult decode(const unsigned char* input, std::size_t size, std::uint64_t start_bit,
                      std::uint64_t stop_bit, const unsigned char* window, std::size_t window_size,
                      unsigned char* out, std::size_t cap) override {
        SpanResult result;
        if (start_bit >= stop_bit || stop_bit > std::uint64_t{size} * 8 || cap > kMaxStep)
            return result;
        isal_inflate_reset(&state_);
        state_.crc_flag = ISAL_DEFLATE;
        window_size = std::min<std::size_t>(window_size, ISAL_DEF_HIST_SIZE);
        // ISA-L does not write through the pointer; its interface just lacks the const.
        if (window_size > 0 &&
            isal_inflate_set_dict(&state_, const_cast<unsigned char*>(window),
                                  static_cast<std::uint32_t>(window_size)) != COMP_OK)
            return result;

        const std::size_t stop_byte = static_cast<std::size_t>(stop_bit / 8);
        const unsigned stop_rest = static_cast<unsigned>(stop_bit % 8);
        std::size_t byte = static_cast<std::size_t>(start_bit / 8);
        const unsigned skip = static_cast<unsigned>(start_bit % 8);
        // The stop byte, cleared from stop_bit on, is the input's last byte.
        unsigned char last = stop_rest > 0 ? input[stop_byte] & ((1u << stop_rest) - 1) : 0;
        bool last_given = stop_rest == 0;
        if (skip > 0) {
            const unsigned char first = byte == stop_byte ? last : input[byte];
            if (byte == stop_byte) last_given = true;
            state_.read_in = first >> skip;
            state_.read_in_length = static_cast<std::int32_t>(8 - skip);
            ++byte;
        }
        std::uint64_t fed_end = byte;  // bytes of `input` given to ISA-L so far end here
        state_.next_out = out;
        state_.avail_out = static_cast<std::uint32_t>(cap);
        if (byte < stop_byte) {
            state_.next_in = const_cast<unsigned char*>(input + byte);
            state_.avail_in = static_cast<std::uint32_t>(stop_byte - byte);
            if (isal_inflate(&state_) < 0) return result;
            fed_end = stop_byte - state_.avail_in;  // after the final block, input is left
        }
        if (!last_given && state_.block_state != ISAL_BLOCK_FINISH) {
            if (state_.avail_in != 0) return result;  // the output space ran out
            state_.next_in = &last;
            state_.avail_in = 1;
            if (isal_inflate(&state_) < 0) return result;
            fed_end = stop_byte + 1 - state_.avail_in;
        }
        if (state_.tmp_out_valid != state_.tmp_out_processed) return result;
        if (state_.avail_in != 0 && state_.block_state != ISAL_BLOCK_FINISH) return result;
        const std::uint64_t held =
            std::uint64_t{static_cast<std::uint32_t>(state_.read_in_length)} +
            std::uint64_t{static_cast<std::uint16_t>(state_.tmp_in_size)} * 8;
        if (held > fed_end * 8) return result;
        const std::uint64_t at = fed_end * 8 - held;  // where ISA-L stands
        result.made = cap - state_.avail_out;
        if (state_.block_state == ISAL_BLOCK_FINISH) {
            // The bits after the final block were read ahead, not decoded.
            if (at > stop_bit) return result;
            result.outcome = SpanOutcome::Final;
            result.end_bit = at;
            return result;
        }
        const bool between_blocks =
            state_.block_state == ISAL_BLOCK_NEW_HDR || state_.block_state == ISAL_BLOCK_HDR;
        if (!between_blocks || at != stop_bit) return result;
        result.outcome = SpanOutcome::Reached;
        result.end_bit = stop_bit;
        return result;
    }

    void begin(const unsigned char* window, std::size_t window_size, unsigned char first,
               unsigned skip) override {
        isal_inflate_reset(&state_);
        state_.crc_flag = ISAL_DEFLATE;
        window_size = std::min<std::size_t>(window_size, ISAL_DEF_HIST_SIZE);
        if (window_size > 0)
            isal_inflate_set_dict(&state_, const_cast<unsigned char*>(window),
                                  static_cast<std::uint32_t>(window_size));
        if (skip > 0) {
            state_.read_in = first >> skip;
            state_.read_in_length = static_cast<std::int32_t>(8 - skip);
        }
        failed_ = false;
    }

    SpanStep decode_on(const unsigned char*& in, std::size_t& in_size, unsigned char* out,
                       std::size_t cap) override {
        SpanStep step;
        if (failed_) {
            step.outcome = SpanStepOutcome::Failed;
            return step;
        }
        const auto given = static_cast<std::uint32_t>(std::min(in_size, kMaxStep));
        state_.next_in = const_cast<unsigned char*>(in);
        state_.avail_in = given;
        state_.next_out = out;
        state_.avail_out = static_cast<std::uint32_t>(std::min(cap, kMaxStep));
        const int ret = isal_inflate(&state_);
        const std::size_t used = given - state_.avail_in;
        in += used;
        in_size -= used;
        step.made = std::min(cap, kMaxStep) - state_.avail_out;
        if (ret < 0) {
            failed_ = true;
            step.outcome = SpanStepOutcome::Failed;
        } else if (state_.block_state == ISAL_BLOCK_FINISH &&
                   state_.tmp_out_valid == state_.tmp_out_processed) {
            step.outcome = SpanStepOutcome::Final;
            step.held_bits = std::uint64_t{static_cast<std::uint32_t>(state_.read_in_length)} +
                             std::uint64_t{static_cast<std::uint16_t>(state_.tmp_in_size)} * 8;
        }
        return step;
    }

  private:
    inflate_state state_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<SpanDecoder> SpanDecoder::create() {
    return std::unique_ptr<SpanDecoder>(new (std::nothrow) IsalSpan());
}

}  // namespace gzip::detail
