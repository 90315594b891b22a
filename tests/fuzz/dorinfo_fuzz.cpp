// Fuzz target: the input as DORINFO1.DEF, named by the first parameter 1.
#include "dropfiles/drop_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::SetParameters({"1"});
    return fuzzing::FuzzDropFile("DORINFO1.DEF", &ReadDorinfo, data, size);
}
