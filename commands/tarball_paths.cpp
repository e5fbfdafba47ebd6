/*
 * Turns names stored in an archive into checked path components, derives output names from the
 * archive's own name, and decides whether a symbolic link would lead out of the extraction root.
 * Everything works on text alone and the disk is never consulted. LinkStaysInside learns about
 * other links through its link_at callback, so its verdict holds only for the links that callback
 * knows at the time of the call.
 */
#include "commands/tarball_paths.hpp"

#include <cctype>
#include <deque>

#include "platform/path.hpp"

namespace commands::tarball {

namespace {

constexpr int kMaxLinkHops = 40;

#if defined(_WIN32)
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

bool separator(char c) {
    return c == '/' || (kBackslashSeparates && c == '\\');
}

// Only `text` is lowered, so `end` must be given in lower case.
bool ends_with_no_case(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[text.size() - end.size() + i]);
        if (std::tolower(c) != static_cast<unsigned char>(end[i])) return false;
    }
    return true;
}

// Keeps empty, "." and ".." parts, since the walk in LinkStaysInside interprets them in order.
Parts split_target(const std::string& target) {
    Parts parts;
    std::string part;
    for (const char c : target) {
        if (c == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

}  // namespace

// "a//./b/" gives {a, b}. Any ".." is refused, even in "a/../b", which would stay inside. `parts`
// may be partly or wholly filled on a refusal, so use it only after kUsable.
NameVerdict SplitStoredName(const std::string& stored, Parts& parts) {
    parts.clear();
    if (!stored.empty() && (stored[0] == '/' || stored[0] == '\\')) return NameVerdict::kAbsolute;
    // A drive letter is refused on every system: a Linux user who hands the folder to Windows
    // should not meet it there either.
    if (stored.size() >= 2 && std::isalpha(static_cast<unsigned char>(stored[0])) &&
        stored[1] == ':')
        return NameVerdict::kDrive;
    std::string part;
    bool dot_dot = false;
    auto end_part = [&] {
        if (part == "..") dot_dot = true;
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    };
    for (const char c : stored) {
        if (separator(c))
            end_part();
        else
            part += c;
    }
    end_part();
    if (dot_dot) return NameVerdict::kDotDot;
    if (parts.size() > kMaxDepth) return NameVerdict::kTooDeep;
    if (parts.empty()) return NameVerdict::kRoot;
    return NameVerdict::kUsable;
}

std::string FolderNameFor(const std::string& archive_path) {
    const std::string name = platform::last_component(archive_path);
    std::string stem = name;
    for (const char* end : {".tgz", ".taz", ".tar.gz", ".tar.z", ".gz", ".z"}) {
        if (ends_with_no_case(stem, end)) {
            stem.resize(stem.size() - std::string(end).size());
            break;
        }
    }
    // Also catches what a short ending leaves: "a.tar.Z" and "a.tar" both give "a". A name that is
    // nothing but an ending, such as ".tgz", is returned whole.
    if (ends_with_no_case(stem, ".tar")) stem.resize(stem.size() - 4);
    return stem.empty() ? name : stem;
}

// Empty unless the name has one of these endings with something before it.
std::string TarNameFor(const std::string& archive_name) {
    for (const char* end : {".tgz", ".taz"})
        if (ends_with_no_case(archive_name, end) && archive_name.size() > 4)
            return archive_name.substr(0, archive_name.size() - 4) + ".tar";
    return {};
}

std::string NumberedFolder(const std::string& path, int n) {
    return path + " (" + std::to_string(n) + ")";
}

// With root {out} and link {out, a, l}, target "../x" passes, while "../../x" fails at its second
// "..", where only the root is left.
bool LinkStaysInside(const Parts& link, const std::string& target, const Parts& root,
                     const std::function<const std::string*(const Parts&)>& link_at) {
    // The length test also protects the comparison with `root` and the `end() - 1` below.
    if (target.empty() || target[0] == '/' || target.size() >= kMaxLinkText ||
        link.size() <= root.size())
        return false;
    if (!std::equal(root.begin(), root.end(), link.begin())) return false;
    // Where we stand: the link's own folder. Components still to walk come from the target and,
    // whenever a step lands on another link, from that link's target in front of the rest.
    Parts at(link.begin(), link.end() - 1);
    const Parts first = split_target(target);
    std::deque<std::string> todo(first.begin(), first.end());
    int hops = 0;
    std::size_t steps = 0;
    while (!todo.empty()) {
        if (++steps > kMaxLinkText) return false;
        const std::string part = todo.front();
        todo.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (at.size() <= root.size()) return false;
            at.pop_back();
            continue;
        }
        at.push_back(part);
        const std::string* next = link_at(at);
        if (next == nullptr) continue;
        // The hop limit ends circles such as a -> b -> a.
        if (++hops > kMaxLinkHops || next->empty() || (*next)[0] == '/' ||
            next->size() >= kMaxLinkText)
            return false;
        // A link's target counts from the folder holding the link, so its own name comes off
        // first. A later ".." then climbs from where the link led, not from where it stood.
        at.pop_back();
        const Parts more = split_target(*next);
        todo.insert(todo.begin(), more.begin(), more.end());
    }
    return true;
}

}  // namespace commands::tarball
