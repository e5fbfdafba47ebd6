// Writing a tar stream: restricted pax (plain ustar headers, and a pax header only for what ustar
// cannot hold: a long or non-ASCII name or link name, a size of 8 GiB or more, a time before 1970
// or past 2242), which GNU tar, bsdtar, busybox tar, 7-Zip and Python's tarfile all read.
//
// What goes in is only what a user's folder needs to come back: the name, the kind (file, folder,
// symbolic link, hard link to an earlier entry), the permission bits and the modification time
// in whole seconds. Owner and group are 0 and unnamed, and no access or change time is kept, so
// the same folder gives the same bytes on any machine. The bytes go to the caller's sink in order,
// in 10240-byte records as tar writes them.
//
// No exceptions; every call gives false once something failed, and Error() says what.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarstream {

class TarWriter {
  public:
    // Takes the next `size` bytes of the archive; false stops the archive for good.
    using Sink = std::function<bool(const void* data, std::size_t size)>;

    explicit TarWriter(Sink sink);
    ~TarWriter();
    TarWriter(const TarWriter&) = delete;
    TarWriter& operator=(const TarWriter&) = delete;

    // Names are whole paths inside the archive, components joined by '/' ("Fotos/2024/a.jpg"),
    // in UTF-8 where they are valid UTF-8 and otherwise as the bytes they are. A folder's name
    // gets its closing '/' here. Times are seconds since 1970-01-01 UTC.
    bool AddFolder(const std::string& name, std::uint32_t permissions, std::int64_t modified);
    bool AddSymlink(const std::string& name, const std::string& target, std::uint32_t permissions,
                    std::int64_t modified);
    // A regular file of `size` bytes. A file of several links (`links` > 1) that was already added
    // under another name (the same nonzero device and inode) becomes a hard link to that entry:
    // then `data_follows` is false and no data is to come. Otherwise exactly `size` bytes follow
    // through WriteData before the next Add or Finish.
    bool AddFile(const std::string& name, std::uint64_t size, std::uint32_t permissions,
                 std::int64_t modified, std::uint64_t device, std::uint64_t inode,
                 std::uint64_t links, bool& data_follows);
    bool WriteData(const void* data, std::size_t size);

    // Ends the archive (the two zero blocks, the last record filled) and hands the rest to the
    // sink. True when the whole archive went out.
    bool Finish();

    // What failed, in libarchive's English; empty while nothing has.
    std::string Error() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tarstream
