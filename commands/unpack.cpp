// The decompress command: a gzip file in, the file it holds out, beside it.
//
// The order of events matters to the window: nothing is shown until the gzip file has been opened
// and its header accepted; then the status line and the bar's maximum are set; only then is the
// output created, so a refusal to overwrite still names the file the user chose.
#include "commands/unpack.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include "commands/bar_scale.hpp"
#include "gzip/gzip.hpp"
#include "platform/file.hpp"
#include "platform/path.hpp"

namespace commands {

namespace {

// Read access, and nobody else may open the gzip file while we read it.
constexpr int kReadNotShared = platform::kAccessRead;

// The status line while a file is decompressed; the gzip file's path goes between the two.
constexpr const char* kStatusBefore = "Datei ";
constexpr const char* kStatusAfter = " wird dekomprimiert.";

// Owns one read handle of the gzip module; the destructor is only the safety net for early exits,
// the normal path closes explicitly to see the result.
class GzipReader {
  public:
    explicit GzipReader(const std::string& path)
        : handle_(gzip::gzip_open(path.c_str(), kReadNotShared)) {}
    ~GzipReader() { close(); }
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    gzip::PGzipRec get() const { return handle_; }
    const gzip::TGzipRec& record() const { return *handle_; }

    // gzip_close's result; -2 when already closed.
    std::int32_t close() { return gzip::gzip_close(handle_); }

  private:
    gzip::PGzipRec handle_;
};

// A name we may create beside the gzip file: "." and ".." would name folders, not files.
bool usable_name(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

// Where the output goes: always into the gzip file's own folder, whatever the current directory.
// The stored name only contributes its last component, so a hostile header ("../../x", "C:\x",
// "/etc/x") cannot steer the output elsewhere. A stored name longer than any file system takes
// would come back cut, so then the gzip file's own name is used instead.
std::string output_path(const std::string& gzip_path, const gzip::TGzipRec& record) {
    const std::string stored = platform::text_from_field(record.FullName, sizeof record.FullName);
    const std::string name = platform::last_component(stored);
    if (!record.NameCut && usable_name(name)) return platform::folder_part(gzip_path) + name;
    // Without an extension this gives the gzip file's own path, which create_new then refuses.
    return platform::strip_extension(gzip_path);
}

// Moves the uncompressed data to `output` block by block, reporting progress after each block.
// Returns false only when a block could not be written in full; whether the data itself was
// sound is left to the handle's status.
bool copy_blocks(gzip::PGzipRec handle, platform::File& output, const BarScale& bar,
                 ProgressSurface& surface) {
    // On the heap: a nested command started from ProcessEvents gets its own block too.
    const auto block = std::make_unique<unsigned char[]>(kBlockSize);
    std::int32_t n = 0;
    do {
        n = gzip::gzip_read(handle, block.get(), static_cast<std::int32_t>(kBlockSize));
        if (n > 0 && platform::write(output, block.get(), n) != n) return false;
        surface.SetBarPosition(bar.position(gzip::gzip_progress(handle)));
        surface.ProcessEvents();
    } while (n > 0 && gzip::gzip_GetErrorCode(handle) == 0);
    return true;
}

// The output gets the gzip file's permissions (it was private while being written) and, when it
// is whole, the time the header stores or else the gzip file's own. Best effort: a file system
// without permissions (FAT) leaves the output private, which is safe.
void carry_over(const gzip::TGzipRec& record, platform::File& output, bool whole) {
    platform::FileInfo gzip_info;
    if (!platform::info(record.FileHandle, gzip_info)) return;
    platform::set_permissions(output, gzip_info.permissions);
    if (!whole) return;
    const platform::FileTime stored{static_cast<std::int64_t>(record.ModTime), 0};
    platform::set_modified(output, record.ModTime != 0 ? stored : gzip_info.modified);
}

}  // namespace

bool UnpackFile(const std::string& path, ProgressSurface& surface) {
    GzipReader gzip_file(path);
    if (!gzip_file) return false;

    const std::string target = output_path(path, gzip_file.record());
    surface.SetStatusText(kStatusBefore + path + kStatusAfter);
    const BarScale bar(gzip_file.record().BytesIn);
    surface.SetBarMaximum(bar.maximum());

    // One step that creates the file only when nothing at all is at the path (file, folder, or a
    // link, which is never followed): an existing file is never overwritten or written through.
    platform::File output = platform::create_new(target);
    if (!output) return false;

    const bool copied = copy_blocks(gzip_file.get(), output, bar, surface);
    const bool verified = gzip::gzip_GetErrorCode(gzip_file.get()) == Z_STREAM_END;
    if (copied) carry_over(gzip_file.record(), output, verified);
    // A close can be the first place a write error shows, so its result counts.
    const bool output_closed = output.close() == 0;
    // Output that could not be written is no prefix anyone can use, and it holds the space that
    // the user needs (a full disk is the usual cause); damaged data keeps what was written.
    if (!copied || !output_closed) platform::remove_file(target);
    const bool gzip_closed = gzip_file.close() == 0;
    return copied && verified && output_closed && gzip_closed;
}

}  // namespace commands
