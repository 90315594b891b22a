// Fuzz target: the input as PCBOARD.SYS in the PCBoard 12 layout.
#include "dropfiles/drop_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::FuzzDropFile("PCBOARD.SYS", &ReadPcboard12, data, size);
}
