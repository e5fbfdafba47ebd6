// The names in a tarball, as the unpacking policy judges them: which stored names are refused,
// where a symbolic link leads, and what the folder made of an archive is called. Pure text; no
// system calls.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace commands::tarball {

using Parts = std::vector<std::string>;

// Why a stored name is refused.
enum class NameVerdict {
    kUsable,    // `parts` holds its components
    kRoot,      // the archive's own top ("./", ""): nothing to make, not worth a mention
    kDotDot,    // ".." as a component, anywhere
    kAbsolute,  // begins with a separator
    kDrive,     // begins with a drive letter ("C:")
    kTooDeep,   // more components than any real tree has (kMaxDepth)
};

// A link's target is refused from this length on: what a system's own walk takes at most
// (PATH_MAX); it also bounds the steps of one link's whole route, so that a hostile archive's
// chains cannot make the check slow.
constexpr std::size_t kMaxLinkText = 4096;

// What a link that is refused holds until it goes: an absolute target, which refuses every route
// through it as the link itself was refused.
constexpr const char* kRefusedTarget = "/";

// Deeper entries are refused: far beyond any real tree, and it bounds what a walk by handle
// keeps open.
constexpr std::size_t kMaxDepth = 256;

// Takes a stored name apart at its separators ('/' everywhere, '\\' too on Windows, where it is
// one; elsewhere it is a character of the name); empty and "." components are dropped ("./a//b"
// is "a/b"). A UNC prefix ("\\\\server") is an absolute name.
NameVerdict SplitStoredName(const std::string& stored, Parts& parts);

// The folder a tarball of several top-level entries becomes, beside it: the archive's name
// without ".tar.gz", ".tgz", ".taz" or ".tar.Z"-like endings (any case), or without ".gz" and
// then ".tar"; "proj.tar.gz" -> "proj". The archive's own name when nothing is left.
std::string FolderNameFor(const std::string& archive_path);

// The name a tar archive gets when a tarball becomes its .tar file (the folder choice off, or no
// tar inside): "proj.tgz" and "proj.taz" -> "proj.tar"; empty for other names (the usual rules
// then apply).
std::string TarNameFor(const std::string& archive_name);

// `path` with " (n)" at the end of its last component, as a second copy of a folder is named
// ("proj-1.2" -> "proj-1.2 (1)": a folder has no extension to keep).
std::string NumberedFolder(const std::string& path, int n);

// Whether a symbolic link at `link` (components from the top of the tree) holding `target` leads,
// when followed inside the finished tree, to a place that is still inside `root` (a prefix of
// `link`; empty: the whole tree). `link_at` gives the target of the symbolic link made at a path,
// or null when none is made there. A step onto any other name is taken as onto a folder: where
// there is none, the system's own walk stops there, so this judgement is never less strict than
// the system's. Absolute targets, routes that climb above `root`, and chains longer than a system
// follows (40) are refused.
bool LinkStaysInside(const Parts& link, const std::string& target, const Parts& root,
                     const std::function<const std::string*(const Parts&)>& link_at);

}  // namespace commands::tarball
