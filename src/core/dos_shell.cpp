// The sysop's DOS shell: the command interpreter runs over the door's screen
// with the serial port released, and the door takes port and screen back
// when it returns.
#include "comm/front_end.h"
#include "core/key_watcher.h"
#include "kit/door_state.h"
#include "platform/rtl/dos.h"
#include "video/video.h"

// The shell's outcome is not examined: when it cannot start, the door simply
// goes on as after a shell. The line speed stays as the port had it.
void RunDosShell() {
    SaveScreen();
    if (!Door.LocalMode) CommClose();
    dos::SwapVectors();
    dos::Exec(dos::CommandInterpreter(), "");
    dos::SwapVectors();
    if (!Door.LocalMode) CommSelectPort(Door.ComPort);
    RestoreScreen();
}
