// The one DoorState of the program.
#include "core/door_state.h"

DoorState Door;

void ResetDoorState() { Door = DoorState{}; }
