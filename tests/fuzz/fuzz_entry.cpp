// libFuzzer's entry point; the build chooses the target with ZWINGEL_FUZZ_TARGET.
#include "tests/fuzz/fuzz_targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zwfuzz::ZWINGEL_FUZZ_TARGET(data, size);
}
