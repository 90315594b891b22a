// The machine's side of a line's wait for its caller (a listen: line before
// anyone calls): the machine sleeps as in any wait of the door, serving the
// host's signals, the lines already up and the console, and the sysop at the
// console may call the wait off.
#pragma once

namespace caller_wait {

// One slice of the wait of port com_number (COM1 is 1): sleeps until fd has
// input, for at most a second. Meanwhile ESC or Ctrl-C on the console ends
// the program (exit code 0, the console and the log say the sysop cancelled
// the wait) and every other key is thrown away, so nothing the sysop typed
// before the caller came reaches the call. True when fd has input.
bool AwaitInput(int com_number, int fd);

}  // namespace caller_wait
