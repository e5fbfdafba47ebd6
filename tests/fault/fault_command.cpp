// Runs one file command in a process of its own, for the fault tests: the fault layer is loaded
// into this process only, and what the command leaves open is counted here.
//
//   fault_command pack|pack-folder|unpack|unpack-replace PATH
//
// unpack-replace answers the question about an existing output with "replace".
// Prints "descriptors BEFORE AFTER" (open descriptors around the command) and, on failure,
// "reason TEXT" (the reason the window would show), and exits 0 when the command returned true,
// 1 when it returned false, 2 on a wrong command line.
#include <cstdint>
#include <cstdio>
#include <string>

#include "commands/pack.hpp"
#include "commands/pack_folder.hpp"
#include "commands/unpack.hpp"
#include "tests/support/recording_surface.hpp"
#include "tests/support/test_support.hpp"

using testing_support::SilentSurface;

namespace {

class ReplacingSurface : public SilentSurface {
  public:
    commands::ExistingAnswer AskExisting(const std::string&, const std::string&,
                                         commands::ExistingAnswer) override {
        return commands::ExistingAnswer::kReplace;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string verb = argv[1];
    const std::string path = argv[2];
    if (verb != "pack" && verb != "pack-folder" && verb != "unpack" && verb != "unpack-replace")
        return 2;

    ReplacingSurface replacing;
    SilentSurface silent;
    commands::ProgressSurface& surface =
        verb == "unpack-replace" ? static_cast<commands::ProgressSurface&>(replacing) : silent;
    const int before = testing_support::open_descriptor_count();
    commands::Outcome outcome;
    const bool done = verb == "pack"          ? commands::PackFile(path, surface, outcome)
                      : verb == "pack-folder" ? commands::PackFolder(path, surface, outcome)
                                              : commands::UnpackFile(path, surface, outcome);
    const int after = testing_support::open_descriptor_count();
    std::printf("descriptors %d %d\n", before, after);
    if (!done) std::printf("reason %s\n", commands::ReasonText(outcome).c_str());
    return done ? 0 : 1;
}
