// A folder becomes FOLDER.tar.gz: the archive extracts with GNU tar, bsdtar, busybox tar and
// Python's tarfile to the very folder it was made from (contents, modes, times, links, empty
// folders); the same folder gives the same bytes; long names, non-ASCII names and a file past the
// ustar size field go through pax; a file that changes while read fails the folder with its name;
// FIFOs and sockets are left out and listed; links are stored, never followed; an existing
// archive is asked about; a cancel leaves nothing; the folder goes to the trash only when proven.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "commands/batch.hpp"
#include "commands/original_to_trash.hpp"
#include "commands/pack_folder.hpp"
#include "tests/support/recording_surface.hpp"
#include "tests/support/test_support.hpp"

namespace folder_pack_tests {
namespace {

namespace fs = std::filesystem;
using commands::Outcome;
using commands::PackFolder;
using commands::Reason;
using testing_support::Bytes;
using testing_support::RecordingSurface;
using testing_support::shell_quote;
using testing_support::TempDir;

// A fixed base in whole seconds, long past, so a time lost in packing and replaced by the time of
// extraction cannot match by chance. The helpers here add small offsets to it.
constexpr std::int64_t kBaseTime = 1'600'000'000;

// Sets access and modification time alike, with zero nanoseconds. The ASSERT inside returns from
// this helper only; the calling test is marked failed but runs on.
void set_time(const std::string& path, std::int64_t seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0},
                               {static_cast<time_t>(seconds), 0}};
    // Without AT_SYMLINK_NOFOLLOW the call would act on a link's target: /bild would change the
    // time of IMG_0412.jpg, and /kaputt, whose target does not exist, would fail.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The order matters: the mode comes after the write, so a read-only file such as 0444 can still be
// filled, and the time comes last because writing moves it. chmod also sets the exact mode
// whatever the umask is. Creating the file changes the parent folder's time, so folder times have
// to be set afterwards.
void make_file(const std::string& path, const Bytes& data, mode_t mode, std::int64_t time) {
    fs::create_directories(fs::path(path).parent_path());
    testing_support::write_file(path, data);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    set_time(path, time);
}

// What a tree holds, as the comparison sees it: per path its kind, mode, time, contents or link
// target, and which other path it is a hard link of.
struct Node {
    char kind = '?';  // f d l
    // Permission bits without the file type; stays 0 for symbolic links.
    mode_t mode = 0;
    // Modification time in whole seconds; the fraction is dropped.
    std::int64_t time = 0;
    Bytes data;
    std::string target;
    std::string link_group;  // the first path (in name order) of the same inode, for nlink > 1
};

// Builds a map from path relative to root to Node, so two trees in different places can be
// compared entry by entry. Hard links are expressed as paths instead of inode numbers, which
// differ between a source and its extraction.
std::map<std::string, Node> describe(const std::string& root) {
    std::map<std::string, Node> nodes;
    std::map<std::pair<dev_t, ino_t>, std::string> first_of;
    std::vector<std::string> paths;
    // With its default options the iterator lists a link to a folder but does not descend into it,
    // so nothing outside root gets into the map.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it)
        paths.push_back(it->path().lexically_relative(root).string());
    // The walk does not yield root itself; "." adds it, so the packed folder's own mode and time
    // are compared too.
    paths.push_back(".");
    // Directory order depends on the filesystem. Sorting makes the first path of an inode the same
    // in both trees: 2024/IMG_0412.jpg comes before 2024/kopie.jpg, since 'I' is a smaller byte
    // than 'k', and so names the group for both.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        const std::string full = root + "/" + path;
        struct stat st;
        // An entry that cannot be examined is left out of the map; if that happens in one tree
        // only, the comparison of sizes or paths shows it. lstat describes a link itself, so a
        // link to nowhere is still recorded.
        if (lstat(full.c_str(), &st) != 0) continue;
        Node node;
        // Keeps the nine permission bits together with setuid, setgid and sticky.
        node.mode = st.st_mode & 07777;
        node.time = st.st_mtim.tv_sec;
        if (S_ISDIR(st.st_mode)) {
            node.kind = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            node.kind = 'l';
            // A symbolic link's own permission bits carry no meaning on Linux, so they are taken
            // out of the comparison.
            node.mode = 0;
            node.target = fs::read_symlink(full).string();
        } else {
            node.kind = 'f';
            node.data = testing_support::read_file(full);
            if (st.st_nlink > 1) {
                // An inode number is unique only within its device, hence the pair.
                const auto key = std::make_pair(st.st_dev, st.st_ino);
                if (!first_of.count(key)) first_of[key] = path;
                node.link_group = first_of[key];
            }
        }
        nodes[path] = node;
    }
    return nodes;
}

// The folder every round trip starts from: files of several modes, an empty file and an empty
// folder, nested folders, links inside and pointing outside, a hard link pair, non-ASCII names,
// and a path past ustar's 100-byte name field with a 180-byte component.
void make_source(const std::string& root) {
    // The time is raised before each use, so the first file gets 1'600'000'001 and the entries
    // timed here get a second of their own. Two entries with swapped times would therefore be
    // noticed.
    std::int64_t t = kBaseTime;
    make_file(root + "/2024/IMG_0412.jpg", testing_support::make_data(300000, false, 1), 0644, ++t);
    make_file(root + "/run.sh", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, 0755,
              ++t);
    make_file(root + "/privat.txt", testing_support::make_data(5000, true, 2), 0600, ++t);
    // Read-only for its owner too; an extractor has to write the contents before it takes the
    // write permission away.
    make_file(root + "/nur lesen.txt", Bytes{'r', 'o'}, 0444, ++t);
    make_file(root + "/leer.txt", Bytes{}, 0644, ++t);
    make_file(root + "/Grüße – 日本.txt", Bytes{'g', 'r', 'u', 's', 's'}, 0640, ++t);
    // The last component is 184 bytes with ".txt". ustar can split a long path at a slash into
    // prefix and name, but the name part holds 100 bytes, so no split fits this one.
    const std::string deep = root + "/tief/" + std::string(60, 'o') + "/" + std::string(180, 'n');
    make_file(deep + ".txt", testing_support::make_data(70000, true, 3), 0644, ++t);
    // The second name shares the inode, and with it the mode and time set above; making a hard
    // link leaves the modification time alone, so kopie.jpg needs no set_time.
    ASSERT_EQ(link((root + "/2024/IMG_0412.jpg").c_str(), (root + "/2024/kopie.jpg").c_str()), 0);
    fs::create_directories(root + "/leer");
    // 0700 is not what a plain mkdir under umask 022 gives (0755), so an extraction that ignored
    // folder modes would show here.
    ASSERT_EQ(chmod((root + "/leer").c_str(), 0700), 0);
    ASSERT_EQ(symlink("2024/IMG_0412.jpg", (root + "/bild").c_str()), 0);
    // symlink stores the text as given and does not check it, so a target outside the folder or
    // one that does not exist is accepted. The round trip compares this text.
    ASSERT_EQ(symlink("../../../etc/passwd", (root + "/draussen").c_str()), 0);
    ASSERT_EQ(symlink("gibt es nicht", (root + "/kaputt").c_str()), 0);
    // The links get times of their own, different from those of their targets.
    for (const char* link : {"/bild", "/draussen", "/kaputt"}) set_time(root + link, ++t);
    // Folders last, innermost first: their times are what the archive is to bring back.
    for (const std::string& folder : {root + "/tief/" + std::string(60, 'o'), root + "/tief",
                                      root + "/2024", root + "/leer", root})
        set_time(folder, ++t);
}

// One tool that the round trip runs with. The two flags say which times the tool brings back;
// where one is false, the test blanks that time in both trees before comparing.
struct Extractor {
    const char* name;
    // The marks stand without quotes because fill puts in paths that are already quoted for the
    // shell.
    const char* command;  // %A the archive, %D the folder to extract into
    bool link_times;      // restores a symbolic link's own time
    bool folder_times;    // restores a folder's time after its contents
};

// Puts the shell-quoted archive and folder in place of the marks. Only the first occurrence of
// each mark is replaced, so a command should name each at most once; a mark that is absent is
// skipped.
std::string fill(std::string text, const std::string& archive, const std::string& dir) {
    for (const auto& [mark, value] : {std::pair{"%A", archive}, std::pair{"%D", dir}}) {
        const auto at = text.find(mark);
        if (at != std::string::npos) text.replace(at, 2, shell_quote(value));
    }
    return text;
}

// GNU tar and bsdtar get -p so that they restore the stored modes without applying the umask. A
// new tool needs its flags set to what it really restores, and a name made of letters and digits,
// since the name becomes part of the test's name.
const Extractor kExtractors[] = {
    {"GnuTar", "tar -xpzf %A -C %D", true, true},
    {"Bsdtar", "bsdtar -xpzf %A -C %D", true, true},
    {"Busybox", "busybox tar -xzf %A -C %D", false, false},
    {"PythonTarfile",
     "python3 -c 'import sys, tarfile; tarfile.open(sys.argv[1]).extractall(sys.argv[2])' %A %D",
     false, true},
};

// GoogleTest finds this overload through the parameter's namespace and prints the name; without it
// a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Extractor& e, std::ostream* os) {
    *os << e.name;
}

// Holds no state of its own; it only ties the tests to an Extractor parameter.
class Interop : public ::testing::TestWithParam<Extractor> {};

// Packs the sample folder, extracts it with the tool under test into an empty folder beside it,
// and compares both trees as describe sees them.
TEST_P(Interop, ExtractsToTheSourceFolder) {
    const Extractor& tool = GetParam();
    TempDir dir;
    const std::string source = dir.file("Fotos");
    make_source(source);
    Outcome outcome;
    testing_support::SilentSurface surface;
    ASSERT_TRUE(PackFolder(source, surface, outcome)) << commands::ReasonText(outcome);
    EXPECT_EQ(outcome.output, dir.file("Fotos.tar.gz"));
    // The sample holds only files, folders and links, so nothing may be reported as left out.
    EXPECT_TRUE(outcome.skipped.empty());

    const std::string into = dir.file("aus");
    fs::create_directories(into);
    // umask 022 takes away write permission for group and others, which none of the modes set in
    // make_source grants. A tool that applies the umask therefore still arrives at the same modes,
    // whatever umask the test was started with.
    ASSERT_EQ(testing_support::run("umask 022 && " + fill(tool.command, outcome.output, into)), 0);
    std::map<std::string, Node> want = describe(source);
    // The archive's entries start with the folder's own name, so the tree appears one level below
    // the extraction folder.
    std::map<std::string, Node> got = describe(into + "/Fotos");
    // Blanked in both maps, so the later comparison sees 0 on each side, while kind, target and
    // path of the links are still checked.
    if (!tool.link_times) {
        for (auto* nodes : {&want, &got})
            for (auto& [path, node] : *nodes)
                if (node.kind == 'l') node.time = 0;
    }
    if (!tool.folder_times) {
        for (auto* nodes : {&want, &got})
            for (auto& [path, node] : *nodes)
                if (node.kind == 'd') node.time = 0;
    }
    // Equal sizes together with the check that each wanted path exists mean the two trees have the
    // same paths, so an extra entry in the extraction fails as well.
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [path, node] : want) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(got.count(path));
        const Node& other = got.at(path);
        EXPECT_EQ(other.kind, node.kind);
        EXPECT_EQ(other.mode, node.mode);
        EXPECT_EQ(other.time, node.time);
        EXPECT_EQ(other.target, node.target);
        // Groups are named by relative path, so an extraction that turned the hard link pair into
        // two separate files gives an empty group here and fails.
        EXPECT_EQ(other.link_group, node.link_group);
        // Compared as a bool, so a mismatch reports the path from the trace and not the contents.
        EXPECT_TRUE(other.data == node.data);
    }
}

// The generator replaces the running index in the test's name, giving for example
// Peers/Interop.ExtractsToTheSourceFolder/GnuTar.
INSTANTIATE_TEST_SUITE_P(Peers, Interop, ::testing::ValuesIn(kExtractors),
                         [](const ::testing::TestParamInfo<Extractor>& info) {
                             return std::string(info.param.name);
                         });

// Python's tarfile reads the headers as they are: name order, owner 0 without names, a pax header
// only where ustar cannot hold the entry, and never an access or change time in one.
TEST(Archive, HeadersInNameOrderWithoutOwnerOrAccessTimes) {
    TempDir dir;
    const std::string source = dir.file("Fotos");
    make_source(source);
    Outcome outcome;
    testing_support::SilentSurface surface;
    ASSERT_TRUE(PackFolder(source, surface, outcome));
    const std::string script = dir.file("list.py");
    // Prints one line per entry with three tab-separated parts: the name, the owner fields, and
    // the sorted keys of its pax header. %r puts quotes around the owner names, so an empty one
    // shows as ''. An entry without a pax header ends in an empty third part.
    testing_support::write_file(script, std::string(R"(import sys, tarfile
for m in tarfile.open(sys.argv[1]):
    keys = sorted(m.pax_headers)
    print(m.name, '%d %d %r %r' % (m.uid, m.gid, m.uname, m.gname), ','.join(keys), sep='\t')
)"));
    std::string listing;
    ASSERT_EQ(testing_support::run(
                  "python3 " + shell_quote(script) + " " + shell_quote(outcome.output), &listing),
              0);
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < listing.size()) {
        const std::size_t end = listing.find('\n', pos);
        const std::string line = listing.substr(pos, end - pos);
        // Steps past the newline; a last line without one ends the loop. Since the listing ends in
        // a newline, pos then equals its size and no empty line is parsed.
        pos = end == std::string::npos ? listing.size() : end + 1;
        SCOPED_TRACE(line);
        const std::size_t tab = line.find('\t');
        // If the first tab is missing, tab + 1 wraps to 0 and this search finds nothing either, so
        // the one check below covers both tabs.
        const std::size_t second_tab = line.find('\t', tab + 1);
        ASSERT_NE(second_tab, std::string::npos);
        const std::string name = line.substr(0, tab);
        EXPECT_EQ(line.substr(tab + 1, second_tab - tab - 1), "0 0 '' ''") << "an owner was kept";
        const std::string keys = line.substr(second_tab + 1);
        EXPECT_EQ(keys.find("atime"), std::string::npos);
        EXPECT_EQ(keys.find("ctime"), std::string::npos);
        // Counts bytes, not characters. Fotos/tief/ with 60 letters is 71 bytes and plain; the
        // file below it has 256 bytes and is not; the Grüße file is short but not ASCII. The cast
        // is needed because char may be signed, and bytes from 0x80 up would then be negative and
        // pass as ASCII.
        const bool plain = name.size() <= 100 && std::all_of(name.begin(), name.end(), [](char c) {
                               return static_cast<unsigned char>(c) < 0x80;
                           });
        // Checks both directions: a plain name must have no pax records, and any other name must
        // have some.
        EXPECT_EQ(keys.empty(), plain) << "pax records: " << keys;
        names.push_back(name);
    }
    // Each folder's names in the order of their bytes, a folder followed by its contents.
    const std::vector<std::string> want = {
        "Fotos",
        "Fotos/2024",
        "Fotos/2024/IMG_0412.jpg",
        "Fotos/2024/kopie.jpg",
        "Fotos/Grüße – 日本.txt",
        "Fotos/bild",
        "Fotos/draussen",
        "Fotos/kaputt",
        "Fotos/leer",
        "Fotos/leer.txt",
        "Fotos/nur lesen.txt",
        "Fotos/privat.txt",
        "Fotos/run.sh",
        "Fotos/tief",
        "Fotos/tief/" + std::string(60, 'o'),
        "Fotos/tief/" + std::string(60, 'o') + "/" + std::string(180, 'n') + ".txt"};
    // In byte order digits and capitals come before small letters, so 2024 and Grüße precede bild,
    // and leer precedes leer.txt because it is a prefix of it.
    EXPECT_EQ(names, want);
}

TEST(Archive, TheSameFolderGivesTheSameBytes) {
    TempDir dir;
    const std::string source = dir.file("Fotos");
    make_source(source);
    Outcome outcome;
    testing_support::SilentSurface surface;
    ASSERT_TRUE(PackFolder(source, surface, outcome));
    // Kept in memory because the second run writes to the same path.
    const Bytes first = testing_support::read_file(outcome.output);
    // Removed so that the second run does not meet an existing archive and have to ask about it.
    fs::remove(outcome.output);
    // Read again (new access times) on other threads: nothing of that may show.
    ASSERT_TRUE(PackFolder(source, surface, outcome, 1));
    EXPECT_TRUE(testing_support::read_file(outcome.output) == first);
}

// A file of 8 GiB and more does not fit ustar's size field: its size goes into a pax header.
// The source is sparse, so the test needs no disk, only time to compress the zeros.
TEST(Archive, AFileOf8GiBGetsItsSizeFromPax) {
    TempDir dir;
    const std::string source = dir.file("Gross");
    fs::create_directories(source);
    const std::string big = source + "/gross.bin";
    // ustar's size field holds 11 octal digits, at most 8589934591 (8 GiB less one byte). This
    // size is 8589934597, six more than that.
    const std::uint64_t size = (std::uint64_t{8} << 30) + 5;
    {
        testing_support::write_file(big, Bytes{});
        // Extends the file to exactly 8 GiB as a hole. The five bytes appended next are real data
        // past that point, which makes up the full size and gives the end of the file something to
        // recognise.
        fs::resize_file(big, size - 5);
        FILE* f = std::fopen(big.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("Ende!", f);
        // Closing flushes the buffered text; the file must have its final size before the folder
        // is walked.
        std::fclose(f);
    }
    Outcome outcome;
    testing_support::SilentSurface surface;
    ASSERT_TRUE(PackFolder(source, surface, outcome, 0, commands::Preset::kFaster))
        << commands::ReasonText(outcome);
    std::string header;
    // "r|gz" reads the archive as a forward-only stream. The first next() gives the folder and the
    // second the file, so both headers are checked without unpacking the 8 GiB of contents. The
    // Python code uses double quotes because single quotes enclose it for the shell.
    ASSERT_EQ(testing_support::run(
                  "python3 -c 'import sys, tarfile; t = tarfile.open(sys.argv[1], \"r|gz\"); "
                  "t.next(); m = t.next(); print(m.name, m.size, m.pax_headers.get(\"size\"))' " +
                      shell_quote(outcome.output),
                  &header),
              0);
    // The size must appear twice: once as the reader understood it and once as the text of the pax
    // record, which proves where it came from.
    EXPECT_EQ(header,
              "Gross/gross.bin " + std::to_string(size) + " " + std::to_string(size) + "\n");
    std::string end;
    ASSERT_EQ(
        testing_support::run(
            "tar -xzOf " + shell_quote(outcome.output) + " Gross/gross.bin | tail -c 5", &end),
        0);
    EXPECT_EQ(end, "Ende!");
}

// ---------------------------------------------------------------------------------------------
// Files that change while read, and what cannot be packed

// Changes a.bin once the command names it on the status line, that is after its walk saw it and
// before its bytes are read.
struct Change {
    const char* name;
    // A plain function pointer; the lambdas in the table capture nothing and so convert to it.
    void (*apply)(const std::string& path);
};

// Three different signs of change for a file of 400000 bytes: it grows to 400004, it is cut to
// 1000, or it keeps its size and contents and only its time moves by 99 seconds. The last one can
// be noticed by the time alone.
const Change kChanges[] = {
    {"Grown",
     [](const std::string& path) {
         FILE* f = std::fopen(path.c_str(), "ab");
         std::fputs("mehr", f);
         std::fclose(f);
     }},
    {"Shrunk", [](const std::string& path) { fs::resize_file(path, 1000); }},
    {"Touched", [](const std::string& path) { set_time(path, kBaseTime + 99); }},
};

void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

class ChangedWhileRead : public ::testing::TestWithParam<Change> {};

// The changed file lies in a subfolder and a second file follows it, so the test shows that the
// reported entry is the path relative to the packed folder and that one changed file fails the
// whole.
TEST_P(ChangedWhileRead, FailsTheFolderNamingTheFile) {
    TempDir dir;
    const std::string source = dir.file("Fotos");
    make_file(source + "/innen/a.bin", testing_support::make_data(400000, false, 4), 0644,
              kBaseTime);
    make_file(source + "/z.txt", Bytes{'z'}, 0644, kBaseTime);
    // Makes the change from inside the status callback, which needs no second thread and no
    // waiting to hit the moment between the walk and the read.
    class Changing : public RecordingSurface {
      public:
        void SetStatusText(const std::string& text) override {
            RecordingSurface::SetStatusText(text);
            // The flag limits the change to one time even if the same name is shown again;
            // otherwise the file could grow repeatedly.
            if (!done && text.ends_with("innen/a.bin")) {
                change(path);
                done = true;
            }
        }
        std::string path;
        void (*change)(const std::string&) = nullptr;
        bool done = false;
    } surface;
    surface.path = source + "/innen/a.bin";
    surface.change = GetParam().apply;
    Outcome outcome;
    EXPECT_FALSE(PackFolder(source, surface, outcome));
    // Shows that the change was really made; without it, a status text that no longer ends in the
    // file's name would leave the cause of a failure unclear.
    EXPECT_TRUE(surface.done);
    EXPECT_EQ(outcome.reason, Reason::kEntryChanged);
    EXPECT_EQ(outcome.entry, "innen/a.bin");
    EXPECT_EQ(commands::ReasonText(outcome),
              "Im Ordner hat sich innen/a.bin beim Lesen verändert. Es wurde nichts "
              "zurückgelassen; bitte es noch einmal versuchen, wenn die Datei fertig ist.");
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.insert(entry.path().filename());
    // Lists the whole parent folder, so a temporary file left beside the source is noticed as well
    // as an archive.
    EXPECT_EQ(left, std::set<std::string>{"Fotos"});
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedWhileRead, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) {
                             return std::string(info.param.name);
                         });

TEST(Skipped, FifosSocketsAndDevicesAreLeftOutAndListed) {
    TempDir dir;
    const std::string source = dir.file("Fotos");
    make_file(source + "/a.txt", Bytes{'a'}, 0644, kBaseTime);
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a packer
    // that tried to read it like a file could hang.
    ASSERT_EQ(mkfifo((source + "/rohr").c_str(), 0644), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sock_path = source + "/sub/steckdose";
    // bind creates the socket's file but not its parent folder, so the folder has to exist first.
    fs::create_directories(source + "/sub");
    // sun_path is a small fixed array. The strict comparison leaves room for the terminating zero,
    // which the zeroed address already provides. A very long temporary path stops the test here,
    // before the copy could run past the array.
    ASSERT_LT(sock_path.size(), sizeof address.sun_path);
    std::copy(sock_path.begin(), sock_path.end(), address.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::vector<std::string> want = {"rohr", "sub/steckdose"};
    // Only the superuser may make a device; where the test runs as one it has one more.
    if (geteuid() == 0 && mknod((source + "/null").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0)
        want = {"null", "rohr", "sub/steckdose"};

    Outcome outcome;
    testing_support::SilentSurface surface;
    // The result is kept so that the socket can be closed before an ASSERT may leave the test. The
    // socket's file stays in the folder after the close.
    const bool done = PackFolder(source, surface, outcome);
    close(sock);
    ASSERT_TRUE(done) << commands::ReasonText(outcome);
    // The list is expected in name order with paths relative to the folder; that is why null goes
    // in front of rohr.
    EXPECT_EQ(outcome.skipped, want);
    // rfind with position 0 can match only at the start, so the result 0 means that the note
    // begins with the count and this wording.
    EXPECT_EQ(commands::EntriesNote(outcome, commands::Untranslated).rfind(
                  std::to_string(want.size()) + " Einträge übersprungen: ", 0),
              0u)
        << commands::EntriesNote(outcome, commands::Untranslated);
    std::string listing;
    ASSERT_EQ(testing_support::run("tar -tzf " + shell_quote(outcome.output), &listing), 0);
    // The folder sub is still stored although its only entry was left out.
    EXPECT_EQ(listing, "Fotos/\nFotos/a.txt\nFotos/sub/\n");
}

// A link is stored as a link: what it points to (a folder outside) never goes in, and a link
// given as the folder itself is not a folder.
TEST(Links, AreStoredNeverFollowed) {
    TempDir dir;
    make_file(dir.file("aussen/geheim.txt"), Bytes{'g'}, 0644, kBaseTime);
    const std::string source = dir.file("Fotos");
    fs::create_directories(source);
    // An absolute target; the listing below must show it unchanged.
    ASSERT_EQ(symlink(dir.file("aussen").c_str(), (source + "/nach-aussen").c_str()), 0);
    Outcome outcome;
    testing_support::SilentSurface surface;
    ASSERT_TRUE(PackFolder(source, surface, outcome));
    std::string listing;
    ASSERT_EQ(testing_support::run("tar -tvzf " + shell_quote(outcome.output), &listing), 0);
    EXPECT_NE(listing.find("Fotos/nach-aussen -> " + dir.file("aussen")), std::string::npos)
        << listing;
    // Had the link been followed, the listing would hold the file geheim.txt from the outside
    // folder.
    EXPECT_EQ(listing.find("geheim"), std::string::npos) << listing;

    // The target is the very folder that was just packed successfully, so the refusal can only
    // come from the path being a link.
    ASSERT_EQ(symlink(source.c_str(), dir.file("verweis").c_str()), 0);
    EXPECT_FALSE(PackFolder(dir.file("verweis"), surface, outcome));
    EXPECT_EQ(outcome.reason, Reason::kNotAFile);
    EXPECT_FALSE(testing_support::file_exists(dir.file("verweis.tar.gz")));
}

// ---------------------------------------------------------------------------------------------
// The window's side: the status line and the bar, an existing archive, a cancel

TEST(Progress, TheBarCountsTheFolderAndTheStatusNamesTheFile) {
    TempDir dir;
    const std::string source = dir.file("Fotos");
    make_file(source + "/2024/IMG_0412.jpg", testing_support::make_data(300000, false, 1), 0644,
              kBaseTime);
    make_file(source + "/b.txt", testing_support::make_data(100000, true, 2), 0644, kBaseTime);
    RecordingSurface surface;
    Outcome outcome;
    ASSERT_TRUE(PackFolder(source, surface, outcome));
    const auto& calls = surface.calls;
    // The first call names the folder alone, before any file is mentioned.
    EXPECT_EQ(calls.front(), "status Ordner Fotos wird komprimiert.");
    // 300000 and 100000 bytes of file contents; headers and padding do not count towards the bar.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "max 400000"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        "status Ordner Fotos wird komprimiert: 2024/IMG_0412.jpg"),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "status Ordner Fotos wird komprimiert: b.txt"),
              calls.end());
    // The last call of all, and equal to the maximum, so the bar ends full.
    EXPECT_EQ(calls.back(), "pos 400000");
    // The bar only moves forward.
    long last = -1;
    for (const std::string& call : calls) {
        if (!call.starts_with("pos ")) continue;
        const long pos = std::stol(call.substr(4));
        // Equal positions are allowed. The start value of -1 lets a first position of 0 pass.
        EXPECT_GE(pos, last);
        last = pos;
    }
}

struct ExistingCase {
    const char* name;
    // Without a value the test hands the surface no answer, which covers what happens by default.
    std::optional<commands::ExistingAnswer> answer;
    bool done;
    const char* written;  // the archive's name when done
    // Whether Fotos.tar.gz still has its old bytes afterwards.
    bool old_kept;
};

void PrintTo(const ExistingCase& c, std::ostream* os) {
    *os << c.name;
}

class Existing : public ::testing::TestWithParam<ExistingCase> {};

// An archive of that name is already there. Each case checks that the question was asked, what
// became of the old file, and either the new archive or the reason for stopping.
TEST_P(Existing, ArchiveIsAskedAbout) {
    const ExistingCase& c = GetParam();
    TempDir dir;
    const std::string source = dir.file("Fotos");
    make_file(source + "/a.txt", Bytes{'a'}, 0644, kBaseTime);
    // Three bytes that are no gzip data, so the old file cannot be mistaken for a new archive.
    const Bytes old = {'a', 'l', 't'};
    testing_support::write_file(dir.file("Fotos.tar.gz"), old);
    RecordingSurface surface;
    surface.answer = c.answer;
    Outcome outcome;
    EXPECT_EQ(PackFolder(source, surface, outcome), c.done);
    // The question carries both paths: the archive in the way and the free name offered for
    // keeping both.
    EXPECT_NE(std::find(surface.calls.begin(), surface.calls.end(),
                        "ask " + dir.file("Fotos.tar.gz") + " -> " + dir.file("Fotos (1).tar.gz")),
              surface.calls.end());
    // The comparison gives a bool that is held against old_kept: false after replacing, true after
    // keeping both or cancelling.
    EXPECT_EQ(testing_support::read_file(dir.file("Fotos.tar.gz")) == old, c.old_kept);
    if (c.done) {
        EXPECT_EQ(outcome.output, dir.file(c.written));
        EXPECT_EQ(testing_support::run("tar -tzf " + shell_quote(outcome.output) + " >/dev/null"),
                  0);
    } else {
        EXPECT_EQ(outcome.reason, Reason::kOutputExists);
        // The offered name must not have been created either.
        EXPECT_FALSE(testing_support::file_exists(dir.file("Fotos (1).tar.gz")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Existing,
    ::testing::Values(ExistingCase{"DefaultReplaces", std::nullopt, true, "Fotos.tar.gz", false},
                      ExistingCase{"KeepBoth", commands::ExistingAnswer::kKeepBoth, true,
                                   "Fotos (1).tar.gz", true},
                      ExistingCase{"Cancel", commands::ExistingAnswer::kCancel, false, "", true}),
    [](const ::testing::TestParamInfo<ExistingCase>& info) {
        return std::string(info.param.name);
    });

// Many empty files move no bytes, yet the window gets its turns and a cancel stops the folder.
TEST(Cancel, AmongEmptyFilesLeavesNothing) {
    TempDir dir;
    const std::string source = dir.file("Fotos");
    fs::create_directories(source);
    for (int i = 0; i < 1000; ++i)
        testing_support::write_file(source + "/" + std::to_string(i), Bytes{});
    RecordingSurface surface;
    // The files hold no data, so a cancel looked for only while bytes move would never be noticed
    // here.
    surface.cancel_after = 3;
    Outcome outcome;
    EXPECT_FALSE(PackFolder(source, surface, outcome));
    EXPECT_EQ(outcome.reason, Reason::kCancelled);
    EXPECT_FALSE(testing_support::file_exists(dir.file("Fotos.tar.gz")));
}

TEST(Cancel, MidwayLeavesNothing) {
    TempDir dir;
    const std::string source = dir.file("Fotos");
    for (int i = 0; i < 8; ++i)
        make_file(source + "/teil" + std::to_string(i) + ".bin",
                  testing_support::make_data(200000, false, static_cast<std::uint32_t>(i)), 0644,
                  kBaseTime);
    RecordingSurface surface;
    // Eight files of 200000 bytes give the run data to work through, so this cancel falls into a
    // folder with real contents, unlike the empty files above.
    surface.cancel_after = 4;
    Outcome outcome;
    EXPECT_FALSE(PackFolder(source, surface, outcome));
    EXPECT_EQ(outcome.reason, Reason::kCancelled);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.insert(entry.path().filename());
    // Compares the whole listing, so a leftover temporary file would fail the test too, not just a
    // finished archive.
    EXPECT_EQ(left, std::set<std::string>{"Fotos"});
}

// ---------------------------------------------------------------------------------------------
// The trash choice: the folder goes only once its archive is read back and the folder is as it
// was packed.

class FolderToTrash : public ::testing::Test {
  protected:
    // Points XDG_DATA_HOME into the temporary folder, so the trash these tests fill is data/Trash
    // there and not that of the user running them.
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied into a string because setenv may invalidate the pointer that getenv returned. An
        // unset variable is kept apart from an empty one.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
        make_file(source_ + "/a.txt", testing_support::make_data(50000, true, 1), 0644, kBaseTime);
        make_file(source_ + "/b/c.txt", Bytes{'c'}, 0644, kBaseTime);
    }
    // GoogleTest also calls this after a failed ASSERT, so later tests in the same process do not
    // inherit a path into a folder that is gone.
    void TearDown() override {
        if (saved_)
            setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    TempDir dir_;
    // Built from dir_, which must stay declared above it: members are initialised in the order of
    // their declaration.
    std::string source_ = dir_.file("Fotos");
    std::optional<std::string> saved_;
};

// The untouched case against which the doubts below are set: pack, then hand the same outcome to
// MoveOriginalToTrash.
TEST_F(FolderToTrash, GoesWhenTheArchiveIsProven) {
    Outcome outcome;
    testing_support::SilentSurface surface;
    ASSERT_TRUE(PackFolder(source_, surface, outcome));
    EXPECT_EQ(commands::MoveOriginalToTrash(source_, commands::Made::kPackedFolder, outcome),
              commands::OriginalFate::kTrashed)
        << outcome.original_note;
    EXPECT_FALSE(testing_support::file_exists(source_));
    // The nested file is found under the folder's own name, so the folder arrived as a whole with
    // its structure.
    EXPECT_TRUE(testing_support::file_exists(dir_.file("data/Trash/files/Fotos/b/c.txt")));
}

struct Doubt {
    const char* name;
    // Runs after the packing succeeded and before the move is asked for; it may alter the folder
    // or the archive that outcome.output names.
    void (*spoil)(const std::string& folder, Outcome& outcome);
};

// One case breaks the archive and leaves the folder alone; the other two leave the archive intact
// and change the folder, once by a file the archive does not know and once by c.txt growing from
// one byte to two.
const Doubt kDoubts[] = {
    {"ArchiveDamaged",
     [](const std::string&, Outcome& outcome) {
         Bytes gz = testing_support::read_file(outcome.output);
         // XOR with a value other than zero always changes the byte. The middle of the archive
         // lies away from the gzip header and trailer, so the damage is in the packed data.
         gz[gz.size() / 2] ^= 0x55;
         testing_support::write_file(outcome.output, gz);
     }},
    {"FileAddedAfterwards",
     [](const std::string& folder, Outcome&) {
         testing_support::write_file(folder + "/neu.txt", std::string("neu"));
     }},
    {"FileGrewAfterwards",
     [](const std::string& folder, Outcome&) {
         testing_support::write_file(folder + "/b/c.txt", std::string("cc"));
     }},
};

void PrintTo(const Doubt& d, std::ostream* os) {
    *os << d.name;
}

// Takes the parameter from WithParamInterface because FolderToTrash already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class FolderDoubt : public FolderToTrash, public ::testing::WithParamInterface<Doubt> {};

// The same calls as in the proven case with one spoiling step between them. The move must be
// refused and the folder must still be in its place.
TEST_P(FolderDoubt, StaysWhenTheArchiveDoesNotProveIt) {
    Outcome outcome;
    testing_support::SilentSurface surface;
    ASSERT_TRUE(PackFolder(source_, surface, outcome));
    GetParam().spoil(source_, outcome);
    EXPECT_EQ(commands::MoveOriginalToTrash(source_, commands::Made::kPackedFolder, outcome),
              commands::OriginalFate::kNotVerified);
    EXPECT_TRUE(testing_support::file_exists(source_ + "/a.txt"));
}

INSTANTIATE_TEST_SUITE_P(Doubts, FolderDoubt, ::testing::ValuesIn(kDoubts),
                         [](const ::testing::TestParamInfo<Doubt>& info) {
                             return std::string(info.param.name);
                         });

// The queue packs a folder it is handed, and with the trash choice the proven folder goes there.
TEST_F(FolderToTrash, TheQueuePacksAFolder) {
    // A window that ignores progress and would answer a question about an existing archive with a
    // cancel. No archive exists here, so an unexpected question would keep the job from finishing
    // as expected.
    class Window : public commands::BatchWindow {
      public:
        void SetStatusText(const std::string&) override {}
        void SetBarMaximum(std::int32_t) override {}
        void SetBarPosition(std::int32_t) override {}
        void ProcessEvents() override {}
        commands::ExistingAnswer AskExistingInBatch(const std::string&, const std::string&, bool,
                                                    bool&) override {
            return commands::ExistingAnswer::kCancel;
        }
    } window;
    commands::Batch batch;
    commands::Choices choices;
    choices.to_trash = true;
    batch.SetChoices(choices);
    batch.Add(source_, commands::Job::kPack);
    // The body is empty because RunNext does the work; the loop ends when it returns false.
    while (batch.RunNext(window)) {
    }
    ASSERT_EQ(batch.files().size(), 1u);
    EXPECT_EQ(batch.files()[0].state, commands::FileState::kDone)
        << commands::ReasonText(batch.files()[0].outcome);
    EXPECT_EQ(batch.files()[0].outcome.output, source_ + ".tar.gz");
    // In the queue the folder's fate is read from the job's outcome, where the tests above take it
    // from the return value of MoveOriginalToTrash.
    EXPECT_EQ(batch.files()[0].outcome.original, commands::OriginalFate::kTrashed)
        << batch.files()[0].outcome.original_note;
    EXPECT_TRUE(testing_support::file_exists(dir_.file("data/Trash/files/Fotos/b/c.txt")));
    // The archive lies beside the folder and not in it, so it must still be there and readable
    // after the folder has gone.
    EXPECT_EQ(testing_support::run("tar -tzf " + shell_quote(source_ + ".tar.gz") + " >/dev/null"),
              0);
}

}  // namespace
}  // namespace folder_pack_tests
