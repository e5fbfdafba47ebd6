// zwbench: runs one file command without the window, for benchmarks and scripted checks.
//
//   zwbench [--trace] [--background] [--keep-tar] unpack PATH
//                                     decompress PATH (UnpackFile); a tarball becomes its
//                                     folder, or with --keep-tar its .tar
//   zwbench [--trace] [--background] [--keep-tar] test PATH
//                                     check PATH without writing anything (CheckFile); a
//                                     tarball's tar layer too, unless --keep-tar
//   zwbench [--trace] [--threads N] [--fast | --best] [--background] pack PATH
//                                     compress PATH to PATH.gz (PackFile) on N threads
//                                     (default 0: one per core), with the preset Faster
//                                     (--fast), Smaller (--best) or else Normal; a folder
//                                     PATH becomes PATH.tar.gz (PackFolder), and the entries
//                                     it left out are named on standard error
//
// --background works as the window's quiet mode does: half the cores (unless --threads says
// otherwise) at the lowest priority.
//
// --trace may stand anywhere before "--"; after "--" every word is taken as it is (for a PATH that
// begins with "--"). With --trace every call the command makes on its progress surface becomes one
// line on standard output:
//   status TEXT      the status line was set to TEXT
//   max N            the bar's maximum was set to N
//   pos N            the bar was moved to N
//   events           the command let pending events be processed
// Without it nothing is printed on success; the surface does nothing, so timings measure the
// command alone.
//
// Exit status: 0 the command returned true, 1 it returned false (standard error then says why, in
// the same German words as the window's message), 2 the command line was not understood (a word of
// usage goes to standard error), 128 + the signal's number when SIGTERM, SIGHUP or SIGINT stopped
// the command (143, 129, 130; on Windows 130 for Ctrl+C or Ctrl+Break, 143 for a console's close).
// An output that is already there is left alone by unpack and replaced by pack, as the commands do
// when nobody is asked. The part kept of damaged data gets the German damaged name, in the
// language of these messages.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/check.hpp"
#include "commands/choices.hpp"
#include "commands/pack.hpp"
#include "commands/pack_folder.hpp"
#include "commands/progress_surface.hpp"
#include "commands/unpack.hpp"
#include "platform/arguments.hpp"
#include "platform/file.hpp"
#include "platform/termination.hpp"
#if defined(ZWINGEL_TARBALLS)
#include "tar/tar_reader.hpp"
#endif

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr long kMaxThreads = 64;

constexpr const char* kUsage =
    "usage: zwbench [--trace] [--background] [--keep-tar] unpack PATH\n"
    "       zwbench [--trace] [--background] [--keep-tar] test PATH\n"
    "       zwbench [--trace] [--threads N] [--fast | --best] [--background] pack PATH\n";

class TraceSurface : public commands::ProgressSurface {
  public:
    void SetStatusText(const std::string& text) override {
        std::printf("status %s\n", text.c_str());
    }
    void SetBarMaximum(std::int32_t maximum) override {
        std::printf("max %ld\n", static_cast<long>(maximum));
    }
    void SetBarPosition(std::int32_t position) override {
        std::printf("pos %ld\n", static_cast<long>(position));
    }
    void ProcessEvents() override { std::puts("events"); }
};

struct CommandLine {
    bool trace = false;
    bool background = false;
    bool keep_tar = false;  // a tarball's data is a file like any other
    bool threads_given = false;
    int preset_options = 0;  // --fast and --best together are not understood
    commands::Preset preset = commands::Preset::kNormal;
    int threads = 0;
    std::vector<std::string> words;  // verb and path
};

// false when an option is not known.
bool parse(const std::vector<std::string>& argv, CommandLine& line) {
    const std::size_t argc = argv.size();
    bool options_done = false;
    for (std::size_t i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "--trace") {
            line.trace = true;
        } else if (!options_done && arg == "--background") {
            line.background = true;
        } else if (!options_done && arg == "--keep-tar") {
            line.keep_tar = true;
        } else if (!options_done && (arg == "--fast" || arg == "--best")) {
            line.preset = arg == "--fast" ? commands::Preset::kFaster : commands::Preset::kSmaller;
            ++line.preset_options;
        } else if (!options_done && arg == "--threads") {
            if (++i == argc) return false;
            char* end = nullptr;
            const long threads = std::strtol(argv[i].c_str(), &end, 10);
            if (argv[i].empty() || *end != '\0' || threads < 0 || threads > kMaxThreads)
                return false;
            line.threads = static_cast<int>(threads);
            line.threads_given = true;
        } else if (!options_done && arg.starts_with("--")) {
            return false;
        } else {
            line.words.emplace_back(arg);
        }
    }
    return line.preset_options <= 1;
}

int usage_error() {
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // SIGTERM, SIGHUP, SIGINT (a console's Ctrl+C or close on Windows) stop the command as a cancel
    // does: nothing it made is left.
    platform::catch_termination();
#if defined(ZWINGEL_TARBALLS)
    // Before any thread starts: the locale is the whole process's.
    tar::PrepareLocale();
#endif
    CommandLine line;
    if (!parse(platform::utf8_arguments(argc, argv), line) || line.words.size() != 2)
        return usage_error();
    const std::string& verb = line.words[0];
    const std::string& path = line.words[1];

    commands::SilentSurface silent;
    TraceSurface trace;
    commands::ProgressSurface& surface =
        line.trace ? static_cast<commands::ProgressSurface&>(trace) : silent;

    if (verb != "pack" && (line.threads_given || line.preset_options > 0)) return usage_error();
    if (verb == "pack" && line.keep_tar) return usage_error();
    const commands::WorkPriority priority(line.background);
    const unsigned workers = commands::ReaderWorkers(line.background);
    const int threads =
        line.threads_given ? line.threads : commands::CompressionThreads(line.background);
    bool done = false;
    commands::Outcome outcome;
    if (verb == "unpack") {
        done = commands::UnpackFile(path, surface, outcome, workers, !line.keep_tar);
    } else if (verb == "test") {
        done = commands::CheckFile(path, surface, outcome, workers, !line.keep_tar);
    } else if (verb == "pack" && platform::is_folder(path)) {
        done = commands::PackFolder(path, surface, outcome, threads, line.preset);
    } else if (verb == "pack") {
        done = commands::PackFile(path, surface, outcome, threads, line.preset);
    } else {
        return usage_error();
    }
    std::fflush(stdout);
    // Stopped by a request to end (nothing else cancels here); one that came after the command
    // had finished changes nothing.
    if (!done && outcome.reason == commands::Reason::kCancelled) {
        std::fprintf(stderr, "zwbench: %s %s: stopped, nothing was left\n", verb.c_str(),
                     path.c_str());
        return platform::termination_status();
    }
    if (!done) {
        std::fprintf(stderr, "zwbench: %s %s: failed: %s\n", verb.c_str(), path.c_str(),
                     commands::ReasonText(outcome).c_str());
    }
    // A tarball's entries that were left out or renamed are named, also when it succeeded.
    const std::string note = commands::EntriesNote(outcome, commands::Untranslated);
    if (!note.empty())
        std::fprintf(stderr, "zwbench: %s %s: %s\n", verb.c_str(), path.c_str(), note.c_str());
    return done ? kExitDone : kExitFailed;
}
