// The bench's peer: a small echo door on another maker's C door kit
// (OpenDoors), which scripts/bench builds from the kit's source beside the
// tree. It asks "Name: ", echoes each key as typed, draws a 24x80 screen on
// "SCRN" and ends on a short answer; its caller is a socket it inherits. It
// has no console and no pause after a key.
#pragma once

#include <cstddef>
#include <string>

#include "door_process.h"

namespace bench {

Program KitDoorProgram(const std::string& binary);

bool WaitForKitPrompt(DoorProcess& door, int timeout_ms);

// One full screen sent to the caller: 24 rows of 80, each with a cursor move
// and a colour, as a screen redraw is; back at the prompt afterwards.
bool KitScreenOnce(DoorProcess& door, int timeout_ms);

// bytes of plain text in 79-column lines ("OUT n"); back at the prompt afterwards.
bool KitTextOnce(DoorProcess& door, std::size_t bytes, int timeout_ms);

}  // namespace bench
