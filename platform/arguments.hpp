// The program's command line as UTF-8 words, whatever the system hands to main: Windows passes
// argv in the ANSI code page, which cannot hold every file name, so there the words come from the
// UTF-16 command line instead.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The words of the command line, program name first.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace platform
