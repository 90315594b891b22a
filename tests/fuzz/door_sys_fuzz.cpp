// Fuzz target: the input as DOOR.SYS, in any of its forms or none. Checks:
// a file the door read is local exactly when its port is 0, and its
// graphics level is plain or ANSI; one too short ends the door instead.
#include "dropfiles/drop_files.h"
#include "fuzz_check.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::PrepareOnce();
    fuzzing::WriteInput("DOOR.SYS", data, size);
    ResetDoorState();
    try {
        ReadDoorSys();
    } catch (const fuzzing::DoorEnded& end) {
        FUZZ_CHECK(end.code == 0);
        return 0;
    }
    FUZZ_CHECK(Door.LocalMode == (Door.ComPort == 0));
    FUZZ_CHECK(Door.GraphicsLevel == 1 || Door.GraphicsLevel == 3);
    return 0;
}
