// The tar writer over libarchive's pax_restricted format, its bytes taken by a write callback.
#include "tar/tar_writer.hpp"

#include <archive.h>
#include <archive_entry.h>

#if !defined(_WIN32)
#include <langinfo.h>
#include <locale.h>
#endif

#include <cstring>
#include <string>

#include "platform/path.hpp"
#if defined(_WIN32)
#include "platform/wide_path_win.hpp"
#endif

namespace tarstream {

namespace {

constexpr std::uint32_t kPermissionBits = 0777;

#if !defined(_WIN32)
// libarchive turns names into header bytes through the C library's character conversion, in the
// calling thread's locale; in a locale that is not UTF-8 Debian's library crashed on a UTF-8 name
// inside archive_write_header. The writer's thread gets a UTF-8 character type of its own for as
// long as the writer lives; the process's locale, which the window's other threads read, is not
// touched.
class Utf8Thread {
  public:
    Utf8Thread() {
        const char* codeset = nl_langinfo(CODESET);
        if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
        own_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", duplocale(LC_GLOBAL_LOCALE));
        if (own_ != locale_t{}) previous_ = uselocale(own_);
    }
    ~Utf8Thread() {
        if (own_ == locale_t{}) return;
        uselocale(previous_);
        freelocale(own_);
    }
    Utf8Thread(const Utf8Thread&) = delete;
    Utf8Thread& operator=(const Utf8Thread&) = delete;

  private:
    locale_t own_{};
    locale_t previous_{};
};
#else
// On Windows libarchive converts UTF-8 through the system's own functions, whatever the locale.
class Utf8Thread {};
#endif

struct ArchiveFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
struct ResolverFree {
    void operator()(archive_entry_linkresolver* r) const { archive_entry_linkresolver_free(r); }
};

// A name valid as UTF-8 is given as such; other bytes (a name from a non-UTF-8 system) are kept
// as they are, which the pax header marks as binary. Windows: as UTF-16, the one form from which
// libarchive there writes any name (its multibyte form is the C library's code page).
void set_name(archive_entry* entry, const std::string& name) {
#if defined(_WIN32)
    archive_entry_copy_pathname_w(entry, platform::to_wide(name).c_str());
#else
    if (platform::valid_utf8(name))
        archive_entry_update_pathname_utf8(entry, name.c_str());
    else
        archive_entry_copy_pathname(entry, name.c_str());
#endif
}

void set_common(archive_entry* entry, const std::string& name, unsigned type,
                std::uint32_t permissions, std::int64_t modified) {
    set_name(entry, name);
    archive_entry_set_filetype(entry, type);
    archive_entry_set_perm(entry, static_cast<__LA_MODE_T>(permissions & kPermissionBits));
    archive_entry_set_mtime(entry, static_cast<time_t>(modified), 0);
    archive_entry_set_uid(entry, 0);
    archive_entry_set_gid(entry, 0);
}

}  // namespace

struct TarWriter::State {
    Sink sink;
    Utf8Thread utf8;
    std::unique_ptr<archive, ArchiveFree> archive_;
    std::unique_ptr<archive_entry_linkresolver, ResolverFree> resolver;
    bool failed = false;
    bool finished = false;
    std::string error;

    static la_ssize_t write(archive*, void* self, const void* data, size_t size) {
        auto* state = static_cast<State*>(self);
        if (!state->sink(data, size)) return -1;
        return static_cast<la_ssize_t>(size);
    }

    bool fail() {
        if (!failed) {
            failed = true;
            const char* text = archive_ ? archive_error_string(archive_.get()) : nullptr;
            error = text ? text : "the archive could not be written";
        }
        return false;
    }

    bool header(archive_entry* entry) {
        if (failed || finished) return false;
        if (archive_write_header(archive_.get(), entry) != ARCHIVE_OK) return fail();
        return true;
    }
};

TarWriter::TarWriter(Sink sink) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.sink = std::move(sink);
    s.archive_.reset(archive_write_new());
    s.resolver.reset(archive_entry_linkresolver_new());
    if (!s.archive_ || !s.resolver) {
        s.failed = true;
        s.error = "no memory for the archive";
        return;
    }
    archive_entry_linkresolver_set_strategy(s.resolver.get(), ARCHIVE_FORMAT_TAR_PAX_RESTRICTED);
    if (archive_write_set_format_pax_restricted(s.archive_.get()) != ARCHIVE_OK ||
        archive_write_add_filter_none(s.archive_.get()) != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(s.archive_.get(), 10240) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(s.archive_.get(), 10240) != ARCHIVE_OK ||
        archive_write_open2(s.archive_.get(), &s, nullptr, &State::write, nullptr, nullptr) !=
            ARCHIVE_OK)
        s.fail();
}

TarWriter::~TarWriter() {
    // An archive not finished is given up: nothing more reaches the sink.
    if (state_->archive_ && !state_->finished) {
        state_->failed = true;
        state_->sink = [](const void*, std::size_t) { return false; };
    }
}

bool TarWriter::AddFolder(const std::string& name, std::uint32_t permissions,
                          std::int64_t modified) {
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    if (!entry) return state_->fail();
    std::string folder = name;
    if (folder.empty() || folder.back() != '/') folder += '/';
    set_common(entry.get(), folder, AE_IFDIR, permissions, modified);
    return state_->header(entry.get());
}

bool TarWriter::AddSymlink(const std::string& name, const std::string& target,
                           std::uint32_t permissions, std::int64_t modified) {
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    if (!entry) return state_->fail();
    set_common(entry.get(), name, AE_IFLNK, permissions, modified);
    if (platform::valid_utf8(target))
        archive_entry_update_symlink_utf8(entry.get(), target.c_str());
    else
        archive_entry_copy_symlink(entry.get(), target.c_str());
    return state_->header(entry.get());
}

bool TarWriter::AddFile(const std::string& name, std::uint64_t size, std::uint32_t permissions,
                        std::int64_t modified, std::uint64_t device, std::uint64_t inode,
                        std::uint64_t links, bool& data_follows) {
    data_follows = false;
    archive_entry* raw = archive_entry_new();
    if (!raw) return state_->fail();
    set_common(raw, name, AE_IFREG, permissions, modified);
    archive_entry_set_size(raw, static_cast<la_int64_t>(size));
    if (links > 1 && (device != 0 || inode != 0)) {
        // Only the resolver sees the identity; the pax_restricted writer keeps no device or
        // inode of a regular file.
        archive_entry_set_dev(raw, static_cast<dev_t>(device));
        archive_entry_set_ino64(raw, static_cast<la_int64_t>(inode));
        archive_entry_set_nlink(raw, static_cast<unsigned>(links));
        archive_entry* spare = nullptr;
        // With the tar strategy the entry comes back as it is, either the first of its links
        // (data follows) or turned into a link to that one (no data); never held back.
        archive_entry_linkify(state_->resolver.get(), &raw, &spare);
        if (spare) archive_entry_free(spare);
        if (!raw) return state_->fail();
    }
    std::unique_ptr<archive_entry, EntryFree> entry(raw);
    const bool link = archive_entry_hardlink(raw) != nullptr;
    if (!state_->header(entry.get())) return false;
    data_follows = !link;
    return true;
}

bool TarWriter::WriteData(const void* data, std::size_t size) {
    if (state_->failed || state_->finished) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const la_ssize_t n = archive_write_data(state_->archive_.get(), bytes, size);
        if (n <= 0) return state_->fail();
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool TarWriter::Finish() {
    State& s = *state_;
    if (s.failed || s.finished) return false;
    if (archive_write_close(s.archive_.get()) != ARCHIVE_OK) return s.fail();
    s.finished = true;
    return true;
}

std::string TarWriter::Error() const {
    return state_->error;
}

}  // namespace tarstream
