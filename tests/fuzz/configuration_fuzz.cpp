// Fuzz target: the input as the configuration file gifspect.ctl.
#include <cstdint>

#include "core/configuration.h"
#include "fuzz_support.h"

// The error pause is real time and tells nothing about the parser (the
// target links runtime::Delay to this through --wrap).
extern "C" void __wrap__ZN7runtime5DelayEj(std::uint32_t) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::PrepareOnce();
    fuzzing::WriteInput("gifspect.ctl", data, size);
    fuzzing::RunFromFreshDoor([] { ReadConfiguration("gifspect.ctl"); });
    return 0;
}
