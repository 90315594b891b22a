// The one DoorState of the program.
#include "kit/door_state.h"

DoorState Door;

void ResetDoorState() { Door = DoorState{}; }
