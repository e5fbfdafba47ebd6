#include "platform/path.hpp"

#include <cstring>

namespace platform {

namespace {
constexpr std::string_view kFolderEnds = "/\\:";
}

std::string strip_extension(std::string_view path) {
    const auto last = path.find_last_of(".\\/:");
    if (last == std::string_view::npos || path[last] != '.') return std::string(path);
    return std::string(path.substr(0, last));
}

std::string last_component(std::string_view path) {
    const auto last = path.find_last_of(kFolderEnds);
    if (last == std::string_view::npos) return std::string(path);
    return std::string(path.substr(last + 1));
}

std::string numbered(std::string_view path, int n) {
    const std::string folder = folder_part(path);
    const std::string name(path.substr(folder.size()));
    const std::string mark = " (" + std::to_string(n) + ")";
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return folder + name + mark;
    return folder + name.substr(0, dot) + mark + name.substr(dot);
}

std::string folder_part(std::string_view path) {
    const auto last = path.find_last_of("/\\");
    if (last == std::string_view::npos) return {};
    return std::string(path.substr(0, last + 1));
}

void copy_bounded(char* field, std::size_t n, std::string_view text) {
    if (n == 0) return;
    const std::size_t count = text.size() < n - 1 ? text.size() : n - 1;
    std::memcpy(field, text.data(), count);
    field[count] = '\0';
}

std::string text_from_field(const char* field, std::size_t n) {
    const void* nul = std::memchr(field, '\0', n);
    const std::size_t count = nul ? static_cast<const char*>(nul) - field : n;
    return std::string(field, count);
}

}  // namespace platform
