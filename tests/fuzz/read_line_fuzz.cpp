// Fuzz target: the caller's bytes over COM1 into the line editor, as the
// lookup prompt reads a file name (DoorReadLine, 12 characters, coloured
// field). The first input byte picks the back end (bit 0: FOSSIL or the
// door's own UART driver) and the column the field starts at; the rest is
// what the caller types, followed by two CRs so that even an unfinished key
// sequence leaves a line end behind it. The line keeps its carrier, so the
// door must never end. Checks: the answer fits the field, holds only what
// the filter lets through, and is the one a model of the key decoder and the
// editor gives for the same bytes.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/front_end.h"
#include "comm/uart.h"
#include "core/input.h"
#include "fuzz_check.h"
#include "fuzz_support.h"
#include "kit/door_state.h"
#include "platform/pc/bios.h"
#include "platform/pc/machine.h"
#include "platform/pc/serial_ports.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"
#include "unit/platform/scripted_line.h"

// The door pauses 20 ms after every key so the rest of a cursor sequence can
// arrive. A real pause of that length is a safe point and one idle wait of up
// to 20 ms followed by another safe point; here the wait takes no time, so
// the bytes move as they would and a run costs no real time. The target
// links runtime::Delay to this through --wrap.
extern "C" void __wrap__ZN7runtime5DelayEj(std::uint32_t) {
    machine::SafePoint();
    machine::WaitUntil(0);
}

namespace {

constexpr std::uint16_t kLongestAnswer = 12;
constexpr std::uint16_t kPromptRow = 20;
constexpr std::size_t kLongestTyping = 512;  // well inside the driver's receive ring
constexpr std::size_t kHeapBytes = 32 * 1024;  // room for the rings and little else
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kDelete = 127;

// What the editor shows for a key the filter does not let through.
char AsFiltered(std::uint8_t key) {
    if (key == kBackspace || key == kTab || key == kCarriageReturn) return static_cast<char>(key);
    return (key < 32 || key >= kDelete) ? '.' : static_cast<char>(key);
}

bool MayStandInAnswer(char c) { return c == '\t' || (c >= 32 && c < 127); }

// The keys the door makes of the caller's bytes when all of them wait in
// the line (so "more keys waiting" holds until the last byte): the line
// drops an LF straight after a CR, also after a CR that a sequence took;
// NUL from the line makes no key; Ctrl-A and Ctrl-N are dropped; ESC "[",
// or ESC "O" with a byte behind it, starts a sequence that runs on over
// parameter and intermediate bytes (20h-3Fh) to its final byte (40h-7Eh),
// which makes a cursor key or no key; any other byte ends it unfinished,
// and makes no key; ESC before any other byte is ESC alone, and that byte
// is held back and given as it is next.
class KeyModel {
public:
    explicit KeyModel(const std::string& typed) {
        bool after_carriage_return = false;
        for (const char c : typed) {
            const bool second_half_of_enter = after_carriage_return && c == '\n';
            after_carriage_return = c == '\r';
            if (c != 0 && !second_half_of_enter) bytes_.push_back(static_cast<std::uint8_t>(c));
        }
    }
    // The next key DoorGetKey gives; false when the bytes ran out first.
    bool NextKey(std::uint8_t& key) {
        for (;;) {
            if (!TryKey(key)) return false;
            if (key != 0 && key != 1) return true;
        }
    }

private:
    bool Take(std::uint8_t& byte) {
        if (position_ >= bytes_.size()) return false;
        byte = bytes_[position_++];
        return true;
    }
    bool MoreWaiting() const { return position_ < bytes_.size(); }
    static std::uint8_t CursorKey(std::uint8_t final_byte) {
        switch (final_byte) {
        case 'A': return 5;
        case 'B': return 24;
        case 'C': return 4;
        case 'D': return 19;
        default: return 0;
        }
    }
    bool TryKey(std::uint8_t& key) {
        if (held_back_ != 0) {
            key = held_back_;
            held_back_ = 0;
            return true;
        }
        if (!Take(key)) return false;
        if (key == 14) key = 1;
        if (key != kEscape || !MoreWaiting()) return true;
        std::uint8_t second = 0;
        if (!Take(second)) return false;
        if (second != '[' && (second != 'O' || !MoreWaiting())) {
            held_back_ = second;
            return true;
        }
        std::uint8_t byte = 0;
        do {
            if (!Take(byte)) return false;
        } while (byte >= 0x20 && byte <= 0x3F);
        key = byte >= 0x40 && byte <= 0x7E ? CursorKey(byte) : 0;
        return true;
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::uint8_t held_back_ = 0;
};

// The answer the editor should give: backspace takes the last character
// back, the line ends at CR, the field holds kLongestAnswer characters, and
// the first ";" ends the answer and keeps the rest for later prompts.
bool ExpectedAnswer(const std::string& typed, std::string& answer) {
    KeyModel keys(typed);
    answer.clear();
    std::uint8_t key = 0;
    while (keys.NextKey(key)) {
        const char shown = AsFiltered(key);
        if (shown == '\r') {
            answer = answer.substr(0, answer.find(';'));
            return true;
        }
        if (shown == '\b') {
            if (!answer.empty()) answer.pop_back();
        } else if (answer.size() < kLongestAnswer) {
            answer += shown;
        }
    }
    return false;
}

ScriptedLine* PowerOnWithScriptedCom1() {
    runtime::ResetHeap(kHeapBytes);
    machine::SetIntVec(0x0B, nullptr);
    machine::SetIntVec(0x0C, nullptr);
    std::array<std::unique_ptr<host_line::HostLine>, serial_ports::kPortCount> wired;
    auto line = std::make_unique<ScriptedLine>();
    ScriptedLine* com1 = line.get();
    wired[0] = std::move(line);
    serial_ports::PowerOnWith(std::move(wired));
    InitialiseUartUnit();
    InitialiseCommUnit();
    return com1;
}

void PrepareRemoteDoor(bool use_fossil, std::uint16_t column) {
    ResetDoorState();
    Door.LocalMode = false;
    Door.GraphicsEnabled = true;
    Door.StatusLineEnabled = false;  // no clock, no time limit: only the editor counts here
    Door.MorePauseEnabled = false;
    Door.TimeLimit = 10;
    if (use_fossil) {
        CommUseFossil();
    } else {
        CommUseInternal();
    }
    CommSelectPort(1);
    FUZZ_CHECK(Comm.PortReady);
    bios::ClearKeyboard();
    crt::Window(1, 1, 80, 24);
    crt::GotoXY(column, kPromptRow);
}

// Everything the caller typed waits in the line before the prompt, as
// type-ahead over a fast line would.
void Type(ScriptedLine& line, const std::string& typed) {
    line.Send(std::vector<std::uint8_t>(typed.begin(), typed.end()));
    line.TakeFromHost();
    for (std::size_t i = 0; i <= typed.size(); ++i) machine::SafePoint();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > kLongestTyping + 1) return -1;  // -1: not worth keeping
    fuzzing::PrepareOnce();
    const bool use_fossil = (data[0] & 1) != 0;
    const auto column = static_cast<std::uint16_t>(1 + (data[0] >> 1) % 80);
    const std::string typed = std::string(reinterpret_cast<const char*>(data + 1), size - 1) + "\r\r";

    ScriptedLine* line = PowerOnWithScriptedCom1();
    PrepareRemoteDoor(use_fossil, column);
    Type(*line, typed);

    Text255 answer("stale");
    bool door_ended = false;
    try {
        DoorReadLine(answer, kLongestAnswer, true);
    } catch (const fuzzing::DoorEnded&) {
        door_ended = true;
    }
    UartCloseAll();
    serial_ports::PowerOff();

    FUZZ_CHECK(!door_ended);
    FUZZ_CHECK(answer.size() <= kLongestAnswer);
    for (const char c : answer.view()) FUZZ_CHECK(MayStandInAnswer(c));
    std::string expected;
    FUZZ_CHECK(ExpectedAnswer(typed, expected));
    FUZZ_CHECK(std::string(answer.view()) == expected);
    return 0;
}
