/*
 * Decodes gzip files by separate routes, so that a test can hold the results against each other:
 * zlib on bytes in memory, the program's reader on a path, and the system's gzip through the
 * shell. Failures come back as values, in the view's flags and status or as an exit status, and
 * data decoded before an error stays in the view.
 */
#include "tests/pack/gzip_check.hpp"

#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "gzip/gzip.hpp"

namespace pack_tests {

namespace {
constexpr int kGzipWindowBits = 16 + 15;  // zlib reads and checks the gzip wrapper itself
constexpr std::size_t kFieldSize = 1024;
constexpr std::size_t kChunk = 65536;
}  // namespace

ZlibView read_with_zlib(const testing_support::Bytes& gz) {
    ZlibView view;
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return view;
    gz_header header{};
    std::vector<unsigned char> name(kFieldSize), comment(kFieldSize);
    header.name = name.data();
    header.name_max = kFieldSize;
    header.comment = comment.data();
    header.comm_max = kFieldSize;
    // Has to stand between inflateInit2 and the first inflate: zlib fills the struct and both
    // buffers while it decodes the header.
    inflateGetHeader(&stream, &header);

    stream.next_in = const_cast<unsigned char*>(gz.data());
    stream.avail_in = static_cast<uInt>(gz.size());
    std::vector<unsigned char> out(kChunk);
    int rc;
    do {
        stream.next_out = out.data();
        stream.avail_out = kChunk;
        rc = inflate(&stream, Z_NO_FLUSH);
        view.data.insert(view.data.end(), out.data(), out.data() + (kChunk - stream.avail_out));
    } while (rc == Z_OK);
    view.complete = rc == Z_STREAM_END;
    // inflate stops behind the first member's trailer, so a 30-byte member followed by 5 more
    // bytes leaves 5 here.
    view.trailing = stream.avail_in;
    // zlib sets the pointer to null when the field is missing; the first-byte test makes a present
    // but empty field count as missing too.
    view.has_name = header.name != Z_NULL && name[0] != 0;
    view.has_comment = header.comment != Z_NULL && comment[0] != 0;
    view.name = reinterpret_cast<const char*>(name.data());
    view.comment = reinterpret_cast<const char*>(comment.data());
    view.os = header.os;
    view.mtime = static_cast<std::uint32_t>(header.time);
    inflateEnd(&stream);
    return view;
}

ReaderView read_with_reader(const std::string& path) {
    ReaderView view;
    gzip::PGzipRec handle = gzip::gzip_open(path.c_str(), 0);
    if (!handle) return view;
    view.opened = true;
    view.orig_name = handle->OrigName;
    std::vector<unsigned char> block(kChunk);
    std::int32_t n;
    while ((n = gzip::gzip_read(handle, block.data(), kChunk)) > 0)
        view.data.insert(view.data.end(), block.data(), block.data() + n);
    // Zero and negative results both end the loop, so the status tells them apart; it must be
    // fetched before the close takes the handle away.
    view.status = gzip::gzip_GetErrorCode(handle);
    gzip::gzip_close(handle);
    return view;
}

int system_gzip_test(const std::string& path) {
    return testing_support::run("gzip -t " + testing_support::shell_quote(path) + " 2>&1");
}

testing_support::Bytes system_gzip_decompress(const std::string& path) {
    std::string out;
    // Standard error is not merged in here, since messages would mix with the data.
    testing_support::run("gzip -dc " + testing_support::shell_quote(path), &out);
    return testing_support::Bytes(out.begin(), out.end());
}

std::string read_text(const std::string& path) {
    const testing_support::Bytes bytes = testing_support::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace pack_tests
