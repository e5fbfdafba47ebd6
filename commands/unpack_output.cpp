#include "commands/unpack_output.hpp"

#include "platform/path.hpp"

namespace commands {

namespace {
constexpr int kMaxNumber = 9999;
// How much is written before the system is asked to start putting it on the disk: large enough
// that the requests cost nothing, small enough that the disk is kept busy while we decode.
constexpr std::int64_t kWritebackStep = std::int64_t{8} << 20;
}  // namespace

bool UnpackOutput::open(const std::string& path, bool replacing) {
    path_ = path;
    replacing_ = replacing;
    file_ = platform::create_temp_beside(path, temp_path_);
    open_ = file_.valid();
    return open_;
}

std::int64_t UnpackOutput::write(const void* data, std::int64_t count) {
    const std::int64_t n = platform::write(file_, data, count);
    if (n > 0) unflushed_ += n;
    if (unflushed_ >= kWritebackStep) {
        platform::start_writeback(file_);
        unflushed_ = 0;
    }
    return n;
}

bool UnpackOutput::finish() {
    if (!open_) return false;
    // Only data that is on the disk gets the output's name, so that a crash right after the move
    // cannot leave a short file there, or where the old one was.
    bool ok = platform::keep_temp(file_) && platform::sync(file_) == 0;
    ok = file_.close() == 0 && ok;
    ok = ok && (replacing_ ? platform::rename_over(temp_path_, path_)
                           : platform::rename_new(temp_path_, path_));
    if (!ok) {
        discard();  // leaves last_failure() as the failing call set it
        return false;
    }
    open_ = false;
    return true;
}

Leftover UnpackOutput::keep_part(std::string& kept) {
    if (!open_) return Leftover::kNothing;
    // An empty part is of no use to anyone: the data broke off before its first byte.
    if (platform::size(file_) <= 0 || !platform::keep_temp(file_) || platform::sync(file_) != 0 ||
        file_.close() != 0) {
        discard();
        return Leftover::kNothing;
    }
    // The move never replaces: a damaged name that is taken, by a file of the user's or one that
    // came a moment ago, is passed over for the next number.
    const std::string damaged = DamagedName(path_);
    for (int n = 0; n <= kMaxNumber; ++n) {
        const std::string candidate = n == 0 ? damaged : platform::numbered(damaged, n);
        if (platform::rename_new(temp_path_, candidate)) {
            open_ = false;
            kept = candidate;
            return Leftover::kPartial;
        }
        if (platform::last_failure() != platform::Failure::kExists) break;
    }
    discard();
    return Leftover::kNothing;
}

void UnpackOutput::discard() {
    if (!open_) return;
    open_ = false;
    file_.close();
    platform::remove_file(temp_path_);
}

}  // namespace commands
