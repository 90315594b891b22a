// A freshly loaded door for the unit tests of the door's own units: the door
// record at its load-time values, halts trapped, an empty exit chain, an
// 80x25 colour screen and an empty keyboard.
#pragma once

#include "kit/door_state.h"
#include "platform/pc/bios.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"
#include "unit/support/halt_trap.h"

namespace testsupport {

inline void StartFreshDoor() {
    ResetDoorState();
    TrapHalts();
    runtime::SetExitProc(nullptr);
    bios::InitialiseAdapter();
    bios::SetAdapter(bios::Adapter::VgaColour);
    crt::TextMode(crt::CO80);
    bios::ClearKeyboard();
}

}  // namespace testsupport
