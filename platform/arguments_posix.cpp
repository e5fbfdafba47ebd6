// POSIX: argv already holds the bytes of each word, which is what paths are.
#include "platform/arguments.hpp"

namespace platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
