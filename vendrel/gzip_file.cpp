// The gzip member around the deflate data (RFC 1952, section 2.3):
//   1F 8B 08 FLG MTIME(4) XFL OS [FNAME 0] [FCOMMENT 0] deflate-data CRC32(4) ISIZE(4)
#include "vendrel/gzip_file.hpp"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace vendrel::detail {

namespace {

constexpr unsigned char kId1 = 0x1F;
constexpr unsigned char kId2 = 0x8B;
constexpr unsigned char kMethodDeflate = 8;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr unsigned char kXflSlowest = 2;  // levels 9 and up, as other gzip writers mark them
constexpr unsigned char kXflFastest = 4;  // levels 1 and 2
constexpr unsigned char kOsUnix = 3;
// The levels XFL calls "fastest" and "maximum compression": zlib's 1 and 9 mark the ends; the
// levels beyond 9 are slower still, and level 2 is a fast preset too.
constexpr int kLevelFastUpTo = 2;
constexpr int kLevelSlowFrom = 9;
// MTIME counts seconds since 1970 in 32 bits; 0 means "no time", which is what a time outside that
// range gets.
constexpr std::int64_t kMaxMtime = 0xFFFFFFFFLL;
// How much is written before the system is asked to start putting it on the disk, so that the
// sync in commit() waits for little more than the last stretch.
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

std::uint32_t header_mtime(const platform::FileTime& modified) {
    if (modified.seconds <= 0 || modified.seconds > kMaxMtime) return 0;
    return static_cast<std::uint32_t>(modified.seconds);
}

void put_le32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

}  // namespace

std::unique_ptr<GzipFile> GzipFile::create(const std::string& path) {
    std::string temp_path;
    platform::File file = platform::create_temp_beside(path, temp_path);
    if (!file) return nullptr;
    std::unique_ptr<GzipFile> gz(new (std::nothrow) GzipFile(path, temp_path, std::move(file)));
    if (!gz) platform::remove_file(temp_path);
    return gz;
}

GzipFile::GzipFile(std::string path, std::string temp_path, platform::File file)
    : path_(std::move(path)), temp_path_(std::move(temp_path)), file_(std::move(file)) {}

GzipFile::~GzipFile() {
    discard();
}

bool GzipFile::put(const void* data, std::size_t count) {
    if (failed_ || done_) return false;
    if (count == 0) return true;
    const auto wanted = static_cast<std::int64_t>(count);
    const std::int64_t n = platform::write(file_, data, wanted);
    if (n > 0) written_ += static_cast<std::uint64_t>(n);
    if (written_ - written_at_writeback_ >= kWritebackStep) {
        platform::start_writeback(file_);
        written_at_writeback_ = written_;
    }
    if (n != wanted) {
        failed_ = true;
        note_failure(platform::last_failure());
    }
    return !failed_;
}

void GzipFile::set_info(const platform::FileInfo& info) {
    info_ = info;
    has_info_ = true;
}

bool GzipFile::put_header(const std::string& name, const std::string& comment, int level) {
    if (name.size() > kMaxName) return false;
    std::vector<unsigned char> header = {kId1, kId2, kMethodDeflate, 0};
    put_le32(header, has_info_ ? header_mtime(info_.modified) : 0);
    header.push_back(level >= kLevelSlowFrom   ? kXflSlowest
                     : level <= kLevelFastUpTo ? kXflFastest
                                               : 0);
    header.push_back(kOsUnix);
    if (!name.empty()) {
        header[3] |= kFlagName;
        header.insert(header.end(), name.begin(), name.end());
        header.push_back(0);
    }
    if (!comment.empty()) {
        header[3] |= kFlagComment;
        header.insert(header.end(), comment.begin(),
                      comment.begin() + std::min(comment.size(), kMaxComment));
        header.push_back(0);
    }
    return put(header.data(), header.size());
}

bool GzipFile::put_trailer(std::uint32_t crc, std::uint64_t length) {
    std::vector<unsigned char> trailer;
    put_le32(trailer, crc);
    put_le32(trailer, static_cast<std::uint32_t>(length));
    return put(trailer.data(), trailer.size());
}

bool GzipFile::commit() {
    if (done_) return false;
    bool ok = !failed_ && platform::size(file_) == static_cast<std::int64_t>(written_);
    // The final permissions come only now, so the data is never more open than its source's.
    // Some file systems (FAT on a USB stick) keep no permissions; there the file stays as it is,
    // which is never more open, and the gzip file is still good.
    if (ok && !platform::keep_temp(file_)) {
        ok = false;
        note_failure(platform::last_failure());
    }
    if (ok && has_info_) {
        platform::set_permissions(file_, info_.permissions);
        platform::set_modified(file_, info_.modified);
    }
    // Only a file that is on the disk gets the output's name, so that a crash or power loss
    // right after the rename cannot leave a short gzip file there that looks whole, or in place
    // of a good older one. Most of it is on its way already (put() asks for that as it goes).
    if (!ok) note_failure(platform::Failure::kOther);
    if (ok && platform::sync(file_) != 0) {
        ok = false;
        note_failure(platform::last_failure());
    }
    if (file_.close() != 0) {
        ok = false;
        note_failure(platform::last_failure());
    }
    if (ok && !platform::rename_over(temp_path_, path_)) {
        ok = false;
        note_failure(platform::last_failure());
    }
    if (!ok) {
        discard();
        return false;
    }
    done_ = true;
    return true;
}

void GzipFile::note_failure(platform::Failure kind) {
    if (failure_ == platform::Failure::kNone) failure_ = kind;
}

void GzipFile::discard() {
    if (done_) return;
    done_ = true;
    file_.close();
    platform::remove_file(temp_path_);
}

}  // namespace vendrel::detail
