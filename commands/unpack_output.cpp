#include "commands/unpack_output.hpp"

#include "platform/path.hpp"

namespace commands {

namespace {
constexpr int kMaxNumber = 9999;
}

bool UnpackOutput::open(const std::string& path, bool replacing) {
    path_ = path;
    file_ = replacing ? platform::create_temp_beside(path, temp_path_) : platform::create_new(path);
    open_ = file_.valid();
    return open_;
}

bool UnpackOutput::finish() {
    if (!open_) return false;
    const bool replacing = !temp_path_.empty();
    // A good file is replaced only by one that is on the disk, so that a crash right after the
    // rename cannot leave a short file where the old one was.
    bool ok = !replacing || platform::sync(file_) == 0;
    ok = file_.close() == 0 && ok;
    ok = ok && (!replacing || platform::rename_over(temp_path_, path_));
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
    if (platform::size(file_) <= 0 || file_.close() != 0) {
        discard();
        return Leftover::kNothing;
    }
    // The damaged name is claimed with an exclusive create first, so that the move below can
    // only ever replace that empty claim of ours, never a file of the user's.
    const std::string damaged = DamagedName(path_);
    for (int n = 0; n <= kMaxNumber; ++n) {
        const std::string candidate = n == 0 ? damaged : platform::numbered(damaged, n);
        platform::File claim = platform::create_new(candidate);
        if (!claim) {
            if (platform::last_failure() == platform::Failure::kExists) continue;
            break;
        }
        claim.close();
        if (!platform::rename_over(temp_path_.empty() ? path_ : temp_path_, candidate)) {
            platform::remove_file(candidate);
            break;
        }
        open_ = false;
        kept = candidate;
        return Leftover::kPartial;
    }
    discard();
    return Leftover::kNothing;
}

void UnpackOutput::discard() {
    if (!open_) return;
    open_ = false;
    file_.close();
    platform::remove_file(temp_path_.empty() ? path_ : temp_path_);
}

}  // namespace commands
