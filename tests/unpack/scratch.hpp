// Small helpers for looking at what a command left behind in a scratch folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/test_support.hpp"

namespace unpack_test {

// Every entry under `root`, as paths relative to it; links are listed, not followed.
inline std::set<std::string> tree(const std::string& root) {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        entries.insert(std::filesystem::relative(entry.path(), root).string());
    return entries;
}

// True when `part` is the beginning of `whole`.
inline bool is_prefix(const testing_support::Bytes& part, const testing_support::Bytes& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// Makes `path` the process's current directory while alive.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const std::string& path) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~CurrentDirectory() { std::filesystem::current_path(old_); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

  private:
    std::filesystem::path old_;
};

}  // namespace unpack_test
