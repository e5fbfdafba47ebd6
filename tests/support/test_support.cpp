/*
 * Wraps POSIX calls, streams and the shell in plain functions that tests on this platform share. A
 * failed file helper reports through ADD_FAILURE, which marks the running test as failed but lets
 * it go on. Both destructors undo their constructor's work, so a test that leaves early still
 * cleans up. FileSizeLimit acts on the whole process, so nested objects must end in reverse order.
 */
#include "tests/support/test_support.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace testing_support {

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "zwingel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path fs_path(const std::string& utf8) {
    return std::filesystem::path(utf8);
}

void write_file(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

void write_file(const std::string& path, const std::string& text) {
    write_file(path, Bytes(text.begin(), text.end()));
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    // An empty file also gives empty Bytes; only the failure above marks the test.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link still counts.
    return ::lstat(path.c_str(), &st) == 0;
}

Bytes make_data(std::size_t size, bool compressible, std::uint32_t seed) {
    std::mt19937 engine(seed);
    Bytes data(size);
    if (!compressible) {
        for (auto& b : data) b = static_cast<unsigned char>(engine());
        return data;
    }
    static const char* kWords[] = {"Zwingel ", "packt ", "Dateien ", "schnell ", "und ",
                                   "sicher ",  "gzip ",  "Daten\n",  "0123 ",    "ÄÖÜ "};
    std::size_t i = 0;
    while (i < size) {
        const char* word = kWords[engine() % std::size(kWords)];
        // The last word is cut at `size`: 10 bytes may end as "Zwingel pa".
        for (const char* c = word; *c && i < size; ++c) data[i++] = static_cast<unsigned char>(*c);
    }
    return data;
}

int run(const std::string& command, std::string* output) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    char chunk[4096];
    std::size_t n;
    // Reads to the end even without `output`, so the command cannot block on a full pipe.
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        if (output) output->append(chunk, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so each quote closes, adds \' and reopens:
        // it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    old_soft_ = limit.rlim_cur;
    // Only the soft limit drops; the hard one stays, so the destructor may raise it again without
    // privileges.
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ADD_FAILURE() << "setrlimit failed";
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = old_soft_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, old_handler_);
}

int open_descriptor_count() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
    // With 0, 1 and 2 open, opendir adds a fourth entry, and the result is 3.
    return count - 1;  // the folder's own descriptor
}

}  // namespace testing_support
