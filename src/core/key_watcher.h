// The key watcher every wait goes through: carrier, caller, local keyboard
// with the sysop keys, and the status line refresh.
#pragma once

#include <cstdint>

std::uint8_t WaitForKey();
void ChatMode();
void RunDosShell();
void ShowSystemInfo();
void ShowSysopHelp();
