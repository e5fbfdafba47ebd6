#include "tar/tar_reader.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <clocale>
#include <cstring>
#include <mutex>
#if !defined(_WIN32)
#include <langinfo.h>
#endif

#include "platform/path.hpp"
#if defined(_WIN32)
#include "platform/wide_path_win.hpp"
#endif

namespace tar {

namespace {

#if !defined(_WIN32)
bool utf8_codeset() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}
#endif

// A name as libarchive hands it: its UTF-8 form where it has one (pax names are UTF-8; others are
// converted through the locale), else the stored bytes, which are read as ISO-8859-1 when they
// are not UTF-8.
#if defined(_WIN32)
// On Windows, in the C locale, libarchive keeps a ustar or GNU name's bytes as stored and gives
// its wide form byte for byte; a pax name it keeps in its wide form only, whose bytes are then
// those of its characters up to U+00FF. So a wide form with a character past U+00FF is a pax
// name, taken whole; any other name's bytes go through the same rule as on Linux.
std::string entry_text(const wchar_t* wide, const char* raw) {
    if (wide != nullptr)
        for (const wchar_t* c = wide; *c != L'\0'; ++c)
            if (*c > 0xFF) return platform::to_utf8(wide);
    if (raw != nullptr) return platform::stored_name_text(raw);
    return wide != nullptr ? platform::to_utf8(wide) : std::string();
}
#define ENTRY_NAME(kind, header) \
    entry_text(archive_entry_##kind##_w(header), archive_entry_##kind(header))
#else
std::string entry_text(const char* utf8, const char* raw) {
    if (utf8 != nullptr && platform::valid_utf8(utf8)) return utf8;
    return raw != nullptr ? platform::stored_name_text(raw) : std::string();
}
#define ENTRY_NAME(kind, header) \
    entry_text(archive_entry_##kind##_utf8(header), archive_entry_##kind(header))
#endif

Kind kind_of(archive_entry* entry) {
    if (archive_entry_hardlink(entry) != nullptr) return Kind::kHardLink;
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            return Kind::kFile;
        case AE_IFDIR:
            return Kind::kFolder;
        case AE_IFLNK:
            return Kind::kSymlink;
        case AE_IFCHR:
        case AE_IFBLK:
            return Kind::kDevice;
        case AE_IFIFO:
            return Kind::kFifo;
        case AE_IFSOCK:
            return Kind::kSocket;
        default:
            return Kind::kOther;
    }
}

}  // namespace

void PrepareLocale() {
#if defined(_WIN32)
    // Nothing to do: in the C locale libarchive on Windows keeps a ustar name's bytes as they are
    // stored (the same rule as on Linux then applies) and a pax name as UTF-16; any other locale
    // would make it read stored bytes in a code page.
#else
    static std::once_flag once;
    std::call_once(once, [] {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        if (current != nullptr && std::strcmp(current, "C") != 0 &&
            std::strcmp(current, "POSIX") != 0)
            return;
        if (std::setlocale(LC_CTYPE, "") != nullptr && utf8_codeset()) return;
        if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C");
    });
#endif
}

struct Reader::Impl {
    archive* handle = nullptr;
    Source* source = nullptr;
    bool open = false;
    bool failed = false;

    static la_ssize_t read(archive*, void* client, const void** buffer) {
        Impl* self = static_cast<Impl*>(client);
        const void* data = nullptr;
        const std::int64_t n = self->source->Read(data);
        if (n < 0) {
            self->failed = true;
            return -1;
        }
        *buffer = data;
        return static_cast<la_ssize_t>(n);
    }
};

Reader::Reader(Source& source) : impl_(std::make_unique<Impl>()) {
    PrepareLocale();
    impl_->source = &source;
    impl_->handle = archive_read_new();
    if (impl_->handle == nullptr) {
        error_ = "no memory for the tar reader";
        return;
    }
    // The tar reader alone: no other format and no filter, so nothing but tar is ever parsed.
    if (archive_read_support_format_tar(impl_->handle) != ARCHIVE_OK ||
        archive_read_open(impl_->handle, impl_.get(), nullptr, &Impl::read, nullptr) !=
            ARCHIVE_OK) {
        error_ = archive_error_string(impl_->handle) ? archive_error_string(impl_->handle)
                                                     : "the tar reader could not start";
        return;
    }
    impl_->open = true;
}

Reader::~Reader() {
    if (impl_->handle != nullptr) archive_read_free(impl_->handle);
}

Status Reader::Next(Entry& entry) {
    if (!impl_->open) return Status::kFailed;
    archive_entry* header = nullptr;
    const int rc = archive_read_next_header(impl_->handle, &header);
    if (rc == ARCHIVE_EOF) return Status::kEnd;
    if ((rc != ARCHIVE_OK && rc != ARCHIVE_WARN) || impl_->failed) {
        const char* text = archive_error_string(impl_->handle);
        error_ = text != nullptr ? text : "damaged tar data";
        impl_->open = false;
        return Status::kFailed;
    }
    entry = Entry{};
    entry.kind = kind_of(header);
    entry.path = ENTRY_NAME(pathname, header);
    if (entry.kind == Kind::kHardLink)
        entry.link = ENTRY_NAME(hardlink, header);
    else if (entry.kind == Kind::kSymlink)
        entry.link = ENTRY_NAME(symlink, header);
#undef ENTRY_NAME
    entry.size = archive_entry_size_is_set(header) ? archive_entry_size(header) : 0;
    entry.mode = static_cast<std::uint32_t>(archive_entry_perm(header)) & 07777;
    entry.has_mtime = archive_entry_mtime_is_set(header) != 0;
    if (entry.has_mtime) {
        entry.mtime = static_cast<std::int64_t>(archive_entry_mtime(header));
        entry.mtime_nsec = static_cast<std::int32_t>(archive_entry_mtime_nsec(header));
        if (entry.mtime_nsec < 0 || entry.mtime_nsec > 999'999'999) entry.mtime_nsec = 0;
    }
    if (entry.size < 0) {
        error_ = "an entry has a negative size";
        impl_->open = false;
        return Status::kFailed;
    }
    return Status::kOk;
}

Status Reader::Data(const void*& data, std::size_t& size, std::int64_t& offset) {
    if (!impl_->open) return Status::kFailed;
    la_int64_t at = 0;
    const int rc = archive_read_data_block(impl_->handle, &data, &size, &at);
    if (rc == ARCHIVE_EOF) return Status::kEnd;
    if ((rc != ARCHIVE_OK && rc != ARCHIVE_WARN) || impl_->failed || at < 0) {
        const char* text = archive_error_string(impl_->handle);
        error_ = text != nullptr ? text : "damaged tar data";
        impl_->open = false;
        return Status::kFailed;
    }
    offset = static_cast<std::int64_t>(at);
    return Status::kOk;
}

}  // namespace tar
