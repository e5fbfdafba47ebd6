// main for the Windows suites: standard output in binary mode, so that the test list CTest reads
// to find the tests has plain line ends (text mode would end every line with "\r\n").
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
