// Placeholder key watcher: the local keyboard only (replaced by the full
// watcher with carrier, caller, sysop keys and status line).
#include "core/key_watcher.h"

#include "platform/crt.h"

std::uint8_t WaitForKey() {
    for (;;) {
        if (crt::KeyPressed()) {
            auto key = static_cast<std::uint8_t>(crt::ReadKey());
            if (key == 0 && crt::KeyPressed()) key = static_cast<std::uint8_t>(crt::ReadKey());
            if (key != 0) return key;
        }
    }
}
void ChatMode() {}
void RunDosShell() {}
void ShowSystemInfo() {}
void ShowSysopHelp() {}
