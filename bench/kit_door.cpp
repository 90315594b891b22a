// The peer door's drop file, command line and dialogue.
#include "kit_door.h"

namespace bench {
namespace {

const std::string kPrompt = "Name: ";
// The caller's line as the board saw it: COM1 at 38400 bit/s, one field a line.
const std::string kDropFile =
    "TEST BBS\r\nTHE\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJANE\r\nDOE\r\nSOMEWHERE\r\n1\r\n10\r\n60\r\n";

}  // namespace

Program KitDoorProgram(const std::string& binary) {
    Program program{binary, {}};
    program.files = {{"dorinfo1.def", kDropFile}};
    program.socket_option = "-SOCKET";
    return program;
}

bool WaitForKitPrompt(DoorProcess& door, int timeout_ms) {
    return door.Connected() && door.WaitForCallerText(kPrompt, timeout_ms);
}

bool KitScreenOnce(DoorProcess& door, int timeout_ms) {
    door.SendAsCaller("SCRN\r");
    return door.WaitForCallerText("<END>", timeout_ms) && WaitForKitPrompt(door, timeout_ms);
}

bool KitTextOnce(DoorProcess& door, std::size_t bytes, int timeout_ms) {
    door.SendAsCaller("OUT " + std::to_string(bytes) + "\r");
    return door.WaitForCallerText("<END>", timeout_ms) && WaitForKitPrompt(door, timeout_ms);
}

}  // namespace bench
