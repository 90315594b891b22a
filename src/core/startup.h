// Door start-up and the door's exit procedure.
#pragma once

#include <string_view>

// Program start of the door core's units, in their fixed order: UART tables,
// front-end defaults, the video unit's buffer, the installation notice, the
// voice unit's exit procedure.
void InitialiseDoorUnits();

void DoorStartUp(std::string_view configuration_file);
void DoorExitProcedure();
