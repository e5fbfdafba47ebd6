// Shared test helpers: scratch folders, whole-file I/O, the system's tools, failing writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<unsigned char>;

// A fresh folder under the system's temporary folder, removed with everything in it on
// destruction. path() ends without a slash; file("x") gives path() + "/x".
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A UTF-8 path as std::filesystem takes it (on Windows the narrow form would be the ANSI code
// page).
std::filesystem::path fs_path(const std::string& utf8);

void write_file(const std::string& path, const Bytes& data);
void write_file(const std::string& path, const std::string& text);
Bytes read_file(const std::string& path);   // fails the test when the file cannot be read
bool file_exists(const std::string& path);  // anything at the path, links included

// Deterministic test data: `compressible` chooses repetitive text over random bytes.
Bytes make_data(std::size_t size, bool compressible, std::uint32_t seed = 1);

// Runs a shell command; returns its exit status (-1 when it did not exit normally). Its standard
// output goes to `output` when given.
int run(const std::string& command, std::string* output = nullptr);

// Quotes a path for the shell.
std::string shell_quote(const std::string& text);

// While alive, writes that would make a file larger than `bytes` fail with EFBIG instead of
// killing the process (SIGXFSZ is ignored). Restores the previous limit and signal handling.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    std::uint64_t old_soft_;
    void (*old_handler_)(int);
};

// Number of file descriptors this process has open.
int open_descriptor_count();

#if defined(_WIN32)
// Under Wine: the folder Wine's Recycle Bin is (the freedesktop.org trash of the Unix user's
// $XDG_DATA_HOME or $HOME), made when missing, as a path the test can open; Wine recycles only
// into a trash that exists. Empty on Windows itself.
std::string wine_trash();
#endif

}  // namespace testing_support
