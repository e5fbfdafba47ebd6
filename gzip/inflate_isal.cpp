// The inflate engine on ISA-L (Intel's storage acceleration library), about three times zlib's
// speed on text and twice on binaries, measured inside the reader's loop.
//
// ISA-L reads ahead: it moves up to eight bytes at a time from the input into a bit buffer
// (read_in, read_in_length bits), and a block header that arrives in parts waits in tmp_in_buffer.
// Neither is decoded yet, so both are left out of used_in(); when the stream ends, the whole bytes
// still in the bit buffer are the start of what follows it (the gzip trailer).
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <new>

#include "gzip/inflate_engine.hpp"

namespace gzip::detail {

namespace {

// isal_inflate counts in 32 bits; larger spaces are offered in parts of this size.
constexpr std::size_t kMaxStep = std::size_t{1} << 30;
constexpr int kBitsPerByte = 8;

class IsalInflate final : public InflateEngine {
  public:
    IsalInflate() { isal_inflate_init(&state_); }

    std::int32_t reset(const unsigned char* history, std::size_t size) override {
        isal_inflate_reset(&state_);
        state_.crc_flag = ISAL_DEFLATE;  // raw deflate: the reader handles the gzip wrapper
        taken_ = 0;
        used_ = 0;
        ended_ = false;
        if (size > 0) {
            size = std::min(size, kDeflateWindow);
            // ISA-L does not write through the pointer; its interface just lacks the const.
            if (isal_inflate_set_dict(&state_, const_cast<unsigned char*>(history),
                                      static_cast<std::uint32_t>(size)) != COMP_OK)
                return Z_MEM_ERROR;
        }
        return Z_OK;
    }

    std::int32_t inflate(InflateIo& io) override {
        const auto in_step = static_cast<std::uint32_t>(std::min(io.avail_in, kMaxStep));
        const auto out_step = static_cast<std::uint32_t>(std::min(io.avail_out, kMaxStep));
        state_.next_in = const_cast<unsigned char*>(io.next_in);
        state_.avail_in = in_step;
        state_.next_out = io.next_out;
        state_.avail_out = out_step;
        const int result = isal_inflate(&state_);

        const std::size_t took = in_step - state_.avail_in;
        const std::size_t made = out_step - state_.avail_out;
        io.next_in += took;
        io.avail_in -= took;
        io.next_out += made;
        io.avail_out -= made;
        taken_ += took;
        if (result < 0) return Z_DATA_ERROR;

        ended_ = state_.block_state == ISAL_BLOCK_FINISH;
        const std::uint64_t pending = waiting_bytes();
        if (ended_) {
            used_ = taken_ - pending;  // exact: what is left in the bit buffer follows the stream
            return Z_STREAM_END;
        }
        used_ = std::max(used_, taken_ > pending ? taken_ - pending : 0);
        return took > 0 || made > 0 ? Z_OK : Z_BUF_ERROR;
    }

    std::uint64_t used_in() const override { return used_; }

    bool at_byte_aligned_block_start() const override {
        const bool between_blocks =
            state_.block_state == ISAL_BLOCK_NEW_HDR ||
            (state_.block_state == ISAL_BLOCK_HDR && state_.tmp_in_size == 0);
        return !ended_ && between_blocks && state_.bfinal == 0 && state_.read_in_length == 0 &&
               state_.tmp_out_valid == state_.tmp_out_processed;
    }

    bool is_reference() const override { return false; }

  private:
    // Bytes taken from the input and not decoded yet.
    std::uint64_t waiting_bytes() const {
        return static_cast<std::uint64_t>(state_.read_in_length / kBitsPerByte) +
               static_cast<std::uint64_t>(ended_ ? 0 : state_.tmp_in_size);
    }

    inflate_state state_;
    std::uint64_t taken_ = 0;  // bytes ISA-L took from the input since reset
    std::uint64_t used_ = 0;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<InflateEngine> InflateEngine::create() {
    return std::unique_ptr<InflateEngine>(new (std::nothrow) IsalInflate());
}

std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* data, std::size_t count) {
    // crc32_gzip_refl is the gzip CRC-32 (reflected, pre- and post-inverted), like zlib's crc32,
    // and faster: measured 10-20 % of the whole decode less time on text than zlib's.
    while (count > 0) {
        const std::size_t step = std::min(count, kMaxStep);
        crc = crc32_gzip_refl(crc, data, step);
        data += step;
        count -= step;
    }
    return crc;
}

}  // namespace gzip::detail
