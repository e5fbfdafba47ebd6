// The folder command: walks the folder twice (once to count, once to pack), writes the tar stream
// straight into the compression library, and lets the library's close decide whether the archive
// is complete.
#include "commands/pack_folder.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "commands/bar_scale.hpp"
#include "commands/command_support.hpp"
#include "commands/pack_handle.hpp"
#include "platform/file.hpp"
#include "platform/folder_walk.hpp"
#include "platform/path.hpp"
#include "tar/tar_writer.hpp"
#include "vendrel/vendrel.h"

namespace commands {

namespace {

constexpr const char* kExtension = ".tar.gz";
constexpr const char* kTarExtension = ".tar";
// Files begun between two looks at the window, however small they are.
constexpr int kFilesPerEvents = 64;
// The archive is a file, never a program: it keeps its folder's read and write bits only.
constexpr std::uint32_t kArchivePermissionBits = 0666;

using detail::library_reason;
using detail::PackHandle;

// The folder's path without closing separators ("/" and "C:\" stay as they are).
std::string without_closing_separator(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\') &&
           path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

// One pass over the folder into the tar writer. Its visitor stops the walk at the first failure
// and keeps the reason in the outcome.
class Packer {
  public:
    Packer(const std::string& root_name, vendrel::vendrel_handle gz, std::uint64_t total,
           ProgressSurface& surface, Outcome& outcome)
        : root_name_(root_name),
          gz_(gz),
          bar_(total),
          surface_(surface),
          outcome_(outcome),
          tar_([this](const void* data, std::size_t size) { return feed(data, size); }),
          block_(kBlockSize) {}

    bool visit(const platform::WalkEntry& entry) {
        ++outcome_.folder_entries;
        const std::string name = entry.path.empty() ? root_name_ : root_name_ + "/" + entry.path;
        switch (entry.kind) {
            case platform::WalkKind::kFolder:
                return tar_.AddFolder(name, entry.permissions, entry.modified.seconds) ||
                       write_failed();
            case platform::WalkKind::kSymlink:
                // A link whose target the walk could not learn (Windows) is not stored.
                if (entry.link_target.empty()) return skip(entry);
                return tar_.AddSymlink(name, entry.link_target, entry.permissions,
                                       entry.modified.seconds) ||
                       write_failed();
            case platform::WalkKind::kSpecial:
                return skip(entry);
            case platform::WalkKind::kFile:
                break;
        }
        return pack_file(entry, name);
    }

    bool finish() { return tar_.Finish() || write_failed(); }
    bool stopped() const { return stopped_; }
    bool write_failed_stop() const { return write_failed_; }

  private:
    bool skip(const platform::WalkEntry& entry) {
        outcome_.skipped.push_back(entry.path);
        return true;
    }

    bool stop(Reason reason, const std::string& entry) {
        stopped_ = true;
        outcome_.reason = reason;
        outcome_.entry = entry;
        return false;
    }

    // The tar writer or the library refused; the library's close says why (a full disk, say).
    bool write_failed() {
        stopped_ = true;
        write_failed_ = true;
        outcome_.reason = Reason::kWriteError;
        return false;
    }

    // Takes the tar writer's bytes into the library, summed as they go, so that the archive can
    // be checked against them later.
    bool feed(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        outcome_.fed_crc =
            static_cast<std::uint32_t>(crc32(outcome_.fed_crc, bytes, static_cast<uInt>(size)));
        outcome_.fed_length += size;
        while (size > 0) {
            const std::size_t part =
                std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max());
            if (vendrel::gzip_write(gz_, bytes, static_cast<std::int32_t>(part)) !=
                static_cast<std::int32_t>(part))
                return false;
            bytes += part;
            size -= part;
        }
        return vendrel::gzip_GetErrorCode(gz_) == 0;
    }

    // Shows the file being read (not for every small file: a tree of many tiny files would make
    // the status line flicker faster than anyone reads), moves the bar and lets the window work.
    bool report(bool new_file, const std::string& path) {
        if (new_file &&
            (first_status_ || since_status_ >= static_cast<std::uint64_t>(kBlockSize))) {
            surface_.SetStatusText(FillIn(PackFolderStatusTemplate(), root_name_, path));
            first_status_ = false;
            since_status_ = 0;
        }
        // Also every so many files: a tree of empty files must still let a cancel through.
        if (new_file) ++files_since_events_;
        if (!new_file || since_events_ >= static_cast<std::uint64_t>(kBlockSize) ||
            files_since_events_ >= kFilesPerEvents) {
            since_events_ = 0;
            files_since_events_ = 0;
            surface_.SetBarPosition(bar_.position(done_));
            surface_.ProcessEvents();
            if (surface_.CancelRequested()) return stop(Reason::kCancelled, {});
        }
        return true;
    }

    bool pack_file(const platform::WalkEntry& entry, const std::string& name) {
        platform::clear_failure();
        platform::File file = platform::open_walked_file(entry);
        if (!file) {
            // Something else took its place after the walk looked: the file the walk saw changed.
            return stop(platform::last_failure() == platform::Failure::kNotAFile
                            ? Reason::kEntryChanged
                            : Reason::kEntryReadError,
                        entry.path);
        }
        if (!report(true, entry.path)) return false;
        bool data_follows = false;
        if (!tar_.AddFile(name, entry.size, entry.permissions, entry.modified.seconds, entry.device,
                          entry.inode, entry.links, data_follows))
            return write_failed();
        outcome_.folder_bytes += entry.size;
        if (!data_follows) return true;  // a hard link to an entry already in the archive
        std::uint64_t left = entry.size;
        for (;;) {
            // One byte more than is left: a file that grew shows here.
            const std::int64_t want = static_cast<std::int64_t>(
                std::min<std::uint64_t>(left + 1, static_cast<std::uint64_t>(kBlockSize)));
            const std::int64_t n = platform::read(file, block_.data(), want);
            if (n < 0) return stop(Reason::kEntryReadError, entry.path);
            if (n == 0) break;
            if (static_cast<std::uint64_t>(n) > left)
                return stop(Reason::kEntryChanged, entry.path);
            if (!tar_.WriteData(block_.data(), static_cast<std::size_t>(n))) return write_failed();
            left -= static_cast<std::uint64_t>(n);
            done_ += static_cast<std::uint64_t>(n);
            since_status_ += static_cast<std::uint64_t>(n);
            since_events_ += static_cast<std::uint64_t>(n);
            if (!report(false, entry.path)) return false;
        }
        // Shorter than the walk saw, or rewritten in place meanwhile.
        platform::FileInfo now;
        if (left != 0 || !platform::info(file, now) ||
            now.modified.seconds != entry.modified.seconds ||
            now.modified.nanoseconds != entry.modified.nanoseconds ||
            platform::size(file) != static_cast<std::int64_t>(entry.size))
            return stop(Reason::kEntryChanged, entry.path);
        return true;
    }

    const std::string root_name_;
    vendrel::vendrel_handle gz_;
    const BarScale bar_;
    ProgressSurface& surface_;
    Outcome& outcome_;
    tarstream::TarWriter tar_;
    std::vector<unsigned char> block_;
    std::uint64_t done_ = 0;
    std::uint64_t since_status_ = 0;
    std::uint64_t since_events_ = 0;
    int files_since_events_ = 0;
    bool first_status_ = true;
    bool stopped_ = false;
    bool write_failed_ = false;
};

constexpr int kMaxNumber = 9999;

// Settles where the archive goes when its name is taken, as plan_output does for a gzip file,
// but numbering the folder's name: "Fotos (1).tar.gz", never "Fotos.tar (1).gz".
detail::OutputPlan plan_archive(const std::string& folder, std::string& output,
                                ProgressSurface& surface) {
    if (!platform::occupied(output)) return detail::OutputPlan::kNew;
    std::string free_name = output;
    for (int n = 1; n <= kMaxNumber; ++n) {
        std::string candidate = folder + " (" + std::to_string(n) + ")" + kExtension;
        if (!platform::occupied(candidate)) {
            free_name = std::move(candidate);
            break;
        }
    }
    switch (surface.AskExisting(output, free_name, ExistingAnswer::kReplace)) {
        case ExistingAnswer::kReplace:
            return detail::OutputPlan::kReplace;
        case ExistingAnswer::kKeepBoth:
            output = free_name;
            return detail::OutputPlan::kNew;
        case ExistingAnswer::kCancel:
            break;
    }
    return detail::OutputPlan::kGiveUp;
}

// A walk that could not go on, as a reason: the folder itself is a plain failure of the file
// layer, anything inside names the entry.
bool walk_failed(Outcome& outcome, const platform::WalkFailure& failure) {
    if (failure.path.empty())
        return detail::failed(outcome, detail::reason_for(failure.kind, Reason::kReadError));
    outcome.entry = failure.path;
    return detail::failed(outcome, Reason::kEntryReadError);
}

}  // namespace

std::string FolderArchivePath(const std::string& path) {
    return without_closing_separator(path) + kExtension;
}

bool MeasureFolder(const std::string& path, std::uint64_t& bytes, std::uint64_t& entries) {
    bytes = 0;
    entries = 0;
    platform::WalkFailure failure;
    return platform::walk_folder(
        without_closing_separator(path),
        [&](const platform::WalkEntry& entry) {
            ++entries;
            if (entry.kind == platform::WalkKind::kFile) bytes += entry.size;
            return true;
        },
        failure);
}

bool PackFolder(const std::string& path, ProgressSurface& surface, Outcome& outcome, int threads,
                Preset preset) {
    using detail::failed;
    outcome = Outcome{};
    const std::string folder = without_closing_separator(path);
    outcome.output = folder + kExtension;
    const std::string root_name = platform::last_component(folder);
    if (root_name.empty() || root_name == "." || root_name == "..")
        return failed(outcome, Reason::kNotAFile);

    // The quick walk: what the bar counts, and the folder's own permissions and time.
    surface.SetStatusText(FillIn(PackFolderStartTemplate(), root_name));
    std::uint64_t total = 0;
    platform::FileInfo info;
    bool root_seen = false;
    platform::WalkFailure failure;
    if (!platform::walk_folder(
            folder,
            [&](const platform::WalkEntry& entry) {
                if (!root_seen) {
                    root_seen = true;
                    info.permissions = entry.permissions;
                    info.modified = entry.modified;
                }
                if (entry.kind == platform::WalkKind::kFile) total += entry.size;
                return true;
            },
            failure))
        return walk_failed(outcome, failure);
    const BarScale bar(total);
    surface.SetBarMaximum(bar.maximum());
    surface.SetBarPosition(0);
    surface.ProcessEvents();
    if (surface.CancelRequested()) return failed(outcome, Reason::kCancelled);

    if (plan_archive(folder, outcome.output, surface) == detail::OutputPlan::kGiveUp)
        return failed(outcome, Reason::kOutputExists);
    PackHandle gz(vendrel::gzip_open(outcome.output.c_str(), VENDREL_MODE_WRITE));
    if (!gz.get()) return failed(outcome, library_reason());
    const std::string stored_name = root_name + kTarExtension;
    if (!vendrel::gzip_SetFileInfo(gz.get(), info.permissions & kArchivePermissionBits,
                                   info.modified.seconds, info.modified.nanoseconds) ||
        !vendrel::gzip_SetParams(gz.get(), stored_name.size() <= 255 ? stored_name.c_str() : "", "",
                                 CompressionLevel(preset), threads)) {
        gz.close();
        return failed(outcome, library_reason());
    }

    // The packing walk: the reason of a stop is in the outcome already.
    {
        Packer packer(root_name, gz.get(), total, surface, outcome);
        const bool walked = platform::walk_folder(
            folder, [&](const platform::WalkEntry& entry) { return packer.visit(entry); }, failure);
        if (!walked && !packer.stopped()) return walk_failed(outcome, failure);
        if (walked) packer.finish();
        // Only a library that failed itself is closed, to learn why (its close then never puts
        // the archive in place); a tar writer that failed leaves a library that would.
        if (packer.write_failed_stop() && vendrel::gzip_GetErrorCode(gz.get()) != 0) {
            gz.close();
            return failed(outcome, library_reason());
        }
        if (packer.stopped()) return false;  // the handle is given up on the way out
        surface.SetBarPosition(bar.maximum());
    }
    if (!gz.close()) return failed(outcome, library_reason());
    outcome.reason = Reason::kDone;
    outcome.fed_summed = true;
    return true;
}

}  // namespace commands
