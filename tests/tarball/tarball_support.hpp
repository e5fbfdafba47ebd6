// What the tarball tests share: a tree's listing with what each entry is, and running the
// archive builders.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/test_support.hpp"

namespace tarball_test {

// One entry of a tree as a user would compare it: its kind, permission bits, time, and its bytes or
// link target.
struct Seen {
    char kind = '?';  // f file, d folder, l link
    unsigned mode = 0;
    long long mtime = 0;
    std::string content;  // a file's bytes, a link's target
    unsigned long long inode = 0;
    bool operator==(const Seen& other) const {
        return kind == other.kind && mode == other.mode && mtime == other.mtime &&
               content == other.content;
    }
};

// Every entry under `root` (relative names), links listed and never followed.
inline std::map<std::string, Seen> listing(const std::string& root, bool with_content = true) {
    std::map<std::string, Seen> seen;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::none, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string path = it->path().string();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        Seen entry;
        entry.mode = st.st_mode & 07777;
        entry.mtime = st.st_mtim.tv_sec;
        entry.inode = st.st_ino;
        if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            entry.kind = 'l';
            entry.content = std::filesystem::read_symlink(path).string();
            entry.mode = 0;
        } else if (S_ISREG(st.st_mode)) {
            entry.kind = 'f';
            if (with_content) {
                const testing_support::Bytes bytes = testing_support::read_file(path);
                entry.content.assign(bytes.begin(), bytes.end());
            } else {
                entry.content = std::to_string(st.st_size);
            }
        }
        seen[it->path().lexically_relative(root).string()] = entry;
    }
    return seen;
}

inline std::string script(const std::string& name) {
    return std::string(TARBALL_TEST_SCRIPTS) + "/" + name;
}

}  // namespace tarball_test
