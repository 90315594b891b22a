// Fuzz target: the input as DOOR32.SYS. Checks: a handed-over socket is a
// descriptor number (never negative), and only a call that is not local
// hands one over; the graphics level is plain or ANSI.
#include "dropfiles/drop_files.h"
#include "fuzz_check.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::FuzzDropFile("DOOR32.SYS", &ReadDoor32Sys, data, size);
    if (Door.HandedOver.Kind == HandedOverKind::TelnetSocket) {
        FUZZ_CHECK(Door.HandedOver.Handle >= 0);
        FUZZ_CHECK(!Door.LocalMode);
    }
    FUZZ_CHECK(Door.GraphicsLevel == 0 || Door.GraphicsLevel == 1 || Door.GraphicsLevel == 3);
    return 0;
}
