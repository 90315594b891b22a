// Shared ground for the sysop-side tests: a fresh door record in local mode
// with colours, an 80x25 colour screen with the door window above the status
// row, an empty keyboard, a halt hook that throws, and readers of the cells.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "kit/door_state.h"
#include "platform/host/host_clock.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"
#include "unit/support/halt_trap.h"
#include "unit/support/screen_cells.h"

using testsupport::AttributeAt;
using testsupport::CharAt;
using testsupport::HaltCodeOf;
using testsupport::RowText;
using testsupport::ScreenContains;
using testsupport::ThrowOnHalt;

// The door's clock as it read the given number of seconds ago (the day wraps
// at midnight, as the door's clock does).
inline ClockReading ClockSecondsAgo(int seconds) {
    const runtime::Time now = runtime::GetTime();
    int of_day = now.hour * 3600 + now.minute * 60 + now.second - seconds;
    of_day = ((of_day % 86400) + 86400) % 86400;
    ClockReading reading;
    reading.Hour = static_cast<std::uint16_t>(of_day / 3600);
    reading.Minute = static_cast<std::uint16_t>(of_day / 60 % 60);
    reading.Second = static_cast<std::uint16_t>(of_day % 60);
    return reading;
}

// Holds the door's clock at noon while it lives, so no second ticks between
// setting a start time and reading the clock.
class ClockHeldAtNoon {
public:
    ClockHeldAtNoon() { host_clock::HoldPcClock(host_clock::ClockSetting{12u * 60 * 60 * 1000, 1}, 0); }
    ~ClockHeldAtNoon() { host_clock::ReleasePcClock(); }
    ClockHeldAtNoon(const ClockHeldAtNoon&) = delete;
    ClockHeldAtNoon& operator=(const ClockHeldAtNoon&) = delete;
};

// The BIOS keyboard holds only 15 keys: longer typing waits here and is fed
// in at the idle point, as the door drains the keyboard.
inline std::deque<bios::Key>& PendingKeys() {
    static std::deque<bios::Key> keys;
    return keys;
}
inline void TopUpKeyboard() {
    std::deque<bios::Key>& keys = PendingKeys();
    while (!keys.empty() && !bios::KeyboardFull()) {
        bios::PushKey(keys.front());
        keys.pop_front();
    }
}
inline void PushTyped(std::string_view text) {
    static const bool hooked = (machine::AddIdleHook(TopUpKeyboard), true);
    (void)hooked;
    for (char c : text) PendingKeys().push_back(bios::Key{static_cast<std::uint8_t>(c), 0});
    TopUpKeyboard();
}
inline void PushExtended(std::uint8_t scan_code) { bios::PushKey(bios::Key{0, scan_code}); }

class SysopConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDoorState();
        Door.LocalMode = true;
        Door.GraphicsEnabled = true;
        Door.TimeLimit = 10;
        Door.StartTime = ClockSecondsAgo(0);
        runtime::SetHaltHook(ThrowOnHalt);
        bios::SetAdapter(bios::Adapter::VgaColour);
        crt::TextMode(crt::CO80);
        crt::Window(1, 1, 80, 24);
        PendingKeys().clear();
        bios::ClearKeyboard();
    }
    void TearDown() override {
        PendingKeys().clear();
        bios::ClearKeyboard();
    }
};
