// The sound card's voice driver as the emulated PC holds it: the image of
// CT-VOICE.DRV that a program has read into the heap and enters by a far call
// to its first byte, with BX selecting the function.
//
// The model does not run the image's bytes. Any far call to offset 0 of a
// paragraph inside the heap arena counts as a call into a loaded driver image
// (the program never says where it loaded the file, just as a real program
// tells the real driver nothing). Such a call serves, natively:
//   2  set the card's interrupt number from AX;
//   3  initialise: AX becomes the answer that HATCH_VOICE gives (a number,
//      decimal or 0x-hexadecimal; 0, success, when unset or unreadable);
//   5  take ES:DI as the address of the caller's status word;
//   9  terminate.
// Every call, accepted or not, is recorded with the registers it was given,
// so tests can see what a program asked of the driver.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/machine.h"

namespace voice_driver {

enum Function : std::uint16_t {
    SetInterrupt = 2,
    Initialise = 3,
    SetStatusWord = 5,
    Terminate = 9,
};

struct Call {
    machine::FarPointer entry;
    machine::Registers registers;  // as given, before the driver answered
    bool entered = false;          // the entry was a driver image's first byte
};

// The far call. A call that does not land on offset 0 of a heap paragraph is
// recorded but does nothing: the registers stay as they are. Gives AX.
std::uint16_t FarCall(machine::FarPointer entry, machine::Registers& registers);

// What the driver was told.
const std::vector<Call>& Calls();
std::uint16_t InterruptNumber();            // from function 2 (0 before it)
machine::FarPointer StatusWordAddress();    // from function 5
bool Initialised();                         // function 3 succeeded, no 9 since

// Test support: forgets every call and everything the driver was told.
void Reset();

}  // namespace voice_driver
