#include "commands/tarball_unpack.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/bar_scale.hpp"
#include "commands/command_support.hpp"
#include "commands/gzip_reader.hpp"
#include "commands/tarball_paths.hpp"
#include "commands/tarball_tree.hpp"
#include "platform/cpus.hpp"
#include "platform/path.hpp"
#include "platform/tree_writer.hpp"
#include "tar/tar_reader.hpp"

namespace commands {

namespace {

using detail::failed;

// The most decompressed bytes handed to the tar reader at once: large enough that our progress
// calls cost nothing.
constexpr std::int32_t kChunk = 1 << 20;
constexpr int kMaxNumber = 9999;

// The gzip reader's output as the tar reader's source; after every stretch the bar moves, the
// window's events are handled and a cancel (or a request to end) stops the reading.
class GzipTarSource : public tar::Source {
  public:
    // `first` (its result `first_count`) is what the caller read already, given out first.
    GzipTarSource(gzip::PGzipRec handle, const BarScale& bar, ProgressSurface& surface,
                  const unsigned char* first, std::int32_t first_count)
        : handle_(handle), bar_(bar), surface_(surface), first_(first), first_count_(first_count) {}

    std::int64_t Read(const void*& data) override {
        if (cancelled_) return -1;
        if (ended_) return gzip::gzip_GetErrorCode(handle_) == Z_STREAM_END ? 0 : -1;
        // The stretch is the reader's own (gzip_read_view), valid until the next call, as a
        // Source's is: decoded bytes are not copied once more on their way to the tar reader.
        const unsigned char* bytes = first_;
        const std::int32_t n = bytes ? first_count_ : gzip::gzip_read_view(handle_, &bytes, kChunk);
        first_ = nullptr;
        surface_.SetBarPosition(bar_.position(gzip::gzip_progress(handle_)));
        surface_.ProcessEvents();
        if (surface_.CancelRequested()) {
            cancelled_ = true;
            return -1;
        }
        if (gzip::gzip_GetErrorCode(handle_) != 0) ended_ = true;
        if (n > 0) {
            data = bytes;
            return n;
        }
        ended_ = true;
        return gzip::gzip_GetErrorCode(handle_) == Z_STREAM_END ? 0 : -1;
    }

    // Reads what follows the tar archive's end (its padding, up to the last gzip member), so that
    // every trailer is checked: a tarball is whole only when its gzip layer is.
    bool Drain() {
        const void* data = nullptr;
        std::int64_t n = 0;
        do {
            n = Read(data);
        } while (n > 0);
        return n == 0;
    }

    bool cancelled() const { return cancelled_; }
    bool gzip_failed() const { return gzip::gzip_GetErrorCode(handle_) < 0; }

  private:
    gzip::PGzipRec handle_;
    const BarScale& bar_;
    ProgressSurface& surface_;
    const unsigned char* first_;
    std::int32_t first_count_;
    bool ended_ = false;
    bool cancelled_ = false;
};

// The first block of the gzip file's data, read to tell a tarball.
struct FirstBlock {
    unsigned char data[tar::kHeaderSize * 16];
    std::int32_t count = 0;
};

enum class ReadEnd { kWhole, kDamaged, kWriteFailed, kCancelled };

// Names the entry being written in the status line: the first one and the first file with data,
// then a file whenever a stretch of data has passed since the last name shown (a name for every
// small file, folder or link would change faster than anyone reads).
class EntryStatus {
  public:
    EntryStatus(ProgressSurface& surface, std::string archive_name)
        : surface_(surface), archive_name_(std::move(archive_name)) {}

    void Entry(const tar::Entry& entry) {
        const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(entry.size, 0));
        if (shown_ &&
            (size == 0 || (shown_data_ && since_shown_ < static_cast<std::uint64_t>(kChunk)))) {
            since_shown_ += size;
            return;
        }
        // A stored name is anybody's text: its control characters are not shown as they are.
        std::string name = entry.path;
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
        surface_.SetStatusText(FillIn(UnpackTarballStatusTemplate(), archive_name_, name));
        shown_ = true;
        shown_data_ = size > 0;
        since_shown_ = size;
    }

  private:
    ProgressSurface& surface_;
    std::string archive_name_;
    bool shown_ = false;
    bool shown_data_ = false;  // the name shown last is a file with data
    std::uint64_t since_shown_ = 0;
};

// Reads every entry into the tree until the archive ends, is damaged, a write fails or the user
// stops.
ReadEnd read_entries(tar::Reader& reader, tarball::Tree& tree, GzipTarSource& source,
                     EntryStatus& status_line, Outcome& outcome) {
    for (;;) {
        tar::Entry entry;
        const tar::Status status = reader.Next(entry);
        if (status == tar::Status::kEnd) break;
        if (status == tar::Status::kFailed) {
            outcome.tar_error = reader.error();
            return source.cancelled() ? ReadEnd::kCancelled : ReadEnd::kDamaged;
        }
        status_line.Entry(entry);
        const tarball::Tree::Step step = tree.begin(entry);
        if (step == tarball::Tree::Step::kFailed) return ReadEnd::kWriteFailed;
        if (step != tarball::Tree::Step::kFile) continue;
        for (;;) {
            const void* data = nullptr;
            std::size_t size = 0;
            std::int64_t offset = 0;
            const tar::Status got = reader.Data(data, size, offset);
            if (got == tar::Status::kEnd) break;
            if (got == tar::Status::kFailed || !tree.in_range(size, offset)) {
                tree.abandon_file();
                outcome.tar_error =
                    got == tar::Status::kFailed ? reader.error() : "data outside the file's size";
                return source.cancelled() ? ReadEnd::kCancelled : ReadEnd::kDamaged;
            }
            if (!tree.write(data, size, offset)) {
                tree.abandon_file();
                return ReadEnd::kWriteFailed;
            }
        }
        if (!tree.end_file()) return ReadEnd::kWriteFailed;
    }
    if (!source.Drain()) return source.cancelled() ? ReadEnd::kCancelled : ReadEnd::kDamaged;
    return ReadEnd::kWhole;
}

std::string numbered_name(const std::string& path, bool folder, int n) {
    return folder ? tarball::NumberedFolder(path, n) : platform::numbered(path, n);
}

std::string first_free(const std::string& path, bool folder) {
    for (int n = 1; n <= kMaxNumber; ++n) {
        std::string candidate = numbered_name(path, folder, n);
        if (!platform::occupied(candidate)) return candidate;
    }
    return path;
}

// Moves the tree to `target` or, should that name be taken by the time of the move, to the next
// free number. The name reached in `moved`.
bool move_tree(platform::TreeWriter& writer, const platform::PathParts& top, bool folder,
               const std::string& target, std::string& moved) {
    const std::uint32_t root_bits = (0777 & ~platform::creation_mask()) | 0700;
    for (int n = 0; n <= kMaxNumber; ++n) {
        const std::string candidate = n == 0 ? target : numbered_name(target, folder, n);
        if (platform::occupied(candidate)) continue;
        if (writer.move_to(top, candidate, root_bits)) {
            moved = candidate;
            return true;
        }
        if (writer.failure() != platform::Failure::kExists) return false;
    }
    return false;
}

}  // namespace

bool HoldsTarball(const std::string& path) {
    detail::GzipReader gzip_file(path, 1);
    if (!gzip_file) return false;
    unsigned char header[tar::kHeaderSize];
    const std::int32_t n =
        gzip::gzip_read(gzip_file.get(), header, static_cast<std::int32_t>(sizeof header));
    return n > 0 && tar::LooksLikeTar(header, static_cast<std::size_t>(n));
}

bool UnpackTarball(const std::string& path, ProgressSurface& surface, Outcome& outcome,
                   unsigned reader_workers) {
    outcome = Outcome{};
    outcome.tarball = true;
    detail::GzipReader gzip_file = detail::open_reader(path, reader_workers);
    if (!gzip_file) return failed(outcome, detail::open_reason());
    // The entries are written one after another: a stream decoded faster would only wait for
    // them, holding cores and memory (bench/tarball.sh).
    gzip::gzip_KeepStreamOnOneThread(gzip_file.get());
    FirstBlock first;
    first.count = gzip::gzip_read(gzip_file.get(), first.data, sizeof first.data);
    return detail::UnpackTarballFrom(path, gzip_file, first.data, first.count, surface, outcome);
}

bool CheckTarball(const std::string& path, ProgressSurface& surface, Outcome& outcome,
                  unsigned reader_workers) {
    outcome = Outcome{};
    outcome.output = path;
    detail::GzipReader gzip_file = detail::open_reader(path, reader_workers);
    if (!gzip_file) return failed(outcome, detail::open_reason());
    surface.SetStatusText(FillIn(CheckStatusTemplate(), path));
    surface.SetBarMaximum(BarScale(gzip_file.record().BytesIn).maximum());
    FirstBlock first;
    first.count = gzip::gzip_read(gzip_file.get(), first.data, sizeof first.data);
    return detail::CheckTarballFrom(path, gzip_file, first.data, first.count, surface, outcome);
}

namespace detail {

bool UnpackTarballFrom(const std::string& path, GzipReader& gzip_file, const unsigned char* first,
                       std::int32_t first_count, ProgressSurface& surface, Outcome& outcome) {
    outcome = Outcome{};
    outcome.tarball = true;
    // The entries are written one after another: a stream decoded faster would only wait for
    // them, holding cores and memory (bench/tarball.sh). A stream the first read started takes
    // its chunks only from the next read on, so this still keeps it on one thread.
    gzip::gzip_KeepStreamOnOneThread(gzip_file.get());
    const std::string archive_name = platform::last_component(path);
    surface.SetStatusText(FillIn(UnpackTarballStartTemplate(), archive_name));
    const BarScale bar(gzip_file.record().BytesIn);
    surface.SetBarMaximum(bar.maximum());

    platform::TreeWriter writer;
    if (!writer.open(path))
        return failed(outcome, detail::reason_for(writer.failure(), Reason::kWriteError));
    tarball::Tree tree(writer, tarball::WriterThreads(platform::usable_cpus()));
    GzipTarSource source(gzip_file.get(), bar, surface, first, first_count);
    ReadEnd end;
    {
        tar::Reader reader(source);
        EntryStatus status_line(surface, archive_name);
        end = read_entries(reader, tree, source, status_line, outcome);
    }
    if (end == ReadEnd::kCancelled) return failed(outcome, Reason::kCancelled);
    platform::PathParts top;
    bool top_is_folder = false;
    if (end == ReadEnd::kWriteFailed || !tree.finish(top, top_is_folder))
        return failed(outcome, detail::reason_for(tree.failure(), Reason::kWriteError));
    outcome.entries = tree.entries();
    outcome.skipped = tree.skipped();
    outcome.moved_aside = tree.moved_aside();
    outcome.skipped_count = tree.skipped_count();
    outcome.moved_aside_count = tree.moved_aside_count();

    const bool folder = top.empty() || top_is_folder;
    const std::string name = top.empty() ? tarball::FolderNameFor(path) : top[0];
    std::string target = platform::folder_part(path) + name;
    if (end == ReadEnd::kDamaged) {
        const Reason reason =
            source.gzip_failed() ? detail::data_reason(gzip_file.record()) : Reason::kTarDamaged;
        // Nothing complete came before the damage: nothing is kept.
        if (outcome.entries == 0) return failed(outcome, reason);
        target = folder ? DamagedFolderName(target) : DamagedName(target);
        if (move_tree(writer, top, folder, target, outcome.output))
            outcome.leftover = Leftover::kPartialFolder;
        return failed(outcome, reason);
    }

    outcome.output = target;
    if (platform::occupied(target)) {
        const std::string free_name = first_free(target, folder);
        if (surface.AskExisting(target, free_name, ExistingAnswer::kCancel) ==
            ExistingAnswer::kCancel)
            return failed(outcome, Reason::kOutputExists);
        target = free_name;
    }
    if (!move_tree(writer, top, folder, target, outcome.output)) {
        outcome.output = target;
        return failed(outcome, detail::reason_for(writer.failure(), Reason::kWriteError));
    }
    outcome.renamed = outcome.output != platform::folder_part(path) + name;
    if (gzip_file.close() != 0) return failed(outcome, Reason::kReadError);
    return true;
}

bool CheckTarballFrom(const std::string& path, GzipReader& gzip_file, const unsigned char* first,
                      std::int32_t first_count, ProgressSurface& surface, Outcome& outcome) {
    outcome = Outcome{};
    outcome.tarball = true;
    outcome.output = path;
    const BarScale bar(gzip_file.record().BytesIn);
    GzipTarSource source(gzip_file.get(), bar, surface, first, first_count);
    bool whole = true;
    {
        tar::Reader reader(source);
        for (;;) {
            tar::Entry entry;
            const tar::Status status = reader.Next(entry);
            if (status == tar::Status::kEnd) break;
            if (status == tar::Status::kFailed) {
                outcome.tar_error = reader.error();
                whole = false;
                break;
            }
            const void* data = nullptr;
            std::size_t size = 0;
            std::int64_t offset = 0;
            tar::Status got = tar::Status::kOk;
            while ((got = reader.Data(data, size, offset)) == tar::Status::kOk) {
            }
            if (got == tar::Status::kFailed) {
                outcome.tar_error = reader.error();
                whole = false;
                break;
            }
            ++outcome.entries;
        }
    }
    if (whole) whole = source.Drain();
    if (source.cancelled()) return failed(outcome, Reason::kCancelled);
    if (source.gzip_failed()) return failed(outcome, detail::data_reason(gzip_file.record()));
    if (!whole) return failed(outcome, Reason::kTarDamaged);
    if (gzip_file.close() != 0) return failed(outcome, Reason::kReadError);
    return true;
}

}  // namespace detail

}  // namespace commands
