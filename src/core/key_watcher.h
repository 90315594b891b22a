// The key watcher every wait goes through: carrier, caller, local keyboard
// with the sysop keys, and the status line refresh.
#pragma once

#include <cstdint>

std::uint8_t WaitForKey();
// The first step of every pass: ends the door when the caller has hung up
// (never in local mode). For a long step of the door that waits for no key.
void WatchCarrier();
void ChatMode();
void RunDosShell();
void ShowSystemInfo();
void ShowSysopHelp();
