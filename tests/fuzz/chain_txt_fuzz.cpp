// Fuzz target: the input as CHAIN.TXT of WWIV.
#include "dropfiles/drop_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::FuzzDropFile("CHAIN.TXT", &ReadChainTxt, data, size);
}
