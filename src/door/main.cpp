// gifspect: GIF87a header lookup door. The machine comes up first, then the
// door core's units in their fixed order, then the main routine, which ends
// the program itself.
#include "core/startup.h"
#include "door/lookup.h"
#include "platform/pc.h"

int main(int argc, char** argv) {
    pc::PowerOn(argc, argv);
    InitialiseDoorUnits();
    RunGifSpect();
}
