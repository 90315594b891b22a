// The voice driver model: functions 2, 3, 5 and 9 of the loaded CT-VOICE.DRV
// image served natively, every far call recorded.
#include "platform/pc/voice_driver.h"

#include <cstdlib>
#include <string>

#include "platform/host/settings.h"
#include "platform/pc/program.h"

namespace voice_driver {
namespace {

struct DriverState {
    std::vector<Call> calls;
    std::uint16_t interrupt_number = 0;
    machine::FarPointer status_word;
    bool initialised = false;
};

DriverState& State() {
    static DriverState state;
    return state;
}

// The image starts on a paragraph and the driver's entry is its first byte;
// the model knows the image only by lying in the heap.
bool IsDriverEntry(machine::FarPointer entry) {
    return entry.offset == 0 && program::InHeap(entry);
}

// HATCH_VOICE says how the card answers initialisation; a text that is not a
// number counts as a card that initialises.
std::uint16_t InitialiseAnswer() {
    const char* text = settings::Value("HATCH_VOICE");
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (end == nullptr || *end != '\0') return 0;
    return static_cast<std::uint16_t>(value);
}

void Serve(machine::Registers& registers) {
    DriverState& state = State();
    switch (registers.bx) {
    case SetInterrupt:
        state.interrupt_number = registers.ax;
        registers.ax = 0;
        break;
    case Initialise:
        registers.ax = InitialiseAnswer();
        state.initialised = (registers.ax == 0);
        break;
    case SetStatusWord:
        state.status_word = machine::FarPointer{registers.es, registers.di};
        registers.ax = 0;
        break;
    case Terminate:
        state.initialised = false;
        registers.ax = 0;
        break;
    default:
        // Functions the door never uses: the model leaves the registers alone.
        break;
    }
}

}  // namespace

std::uint16_t FarCall(machine::FarPointer entry, machine::Registers& registers) {
    const bool entered = IsDriverEntry(entry);
    State().calls.push_back(Call{entry, registers, entered});
    if (entered) Serve(registers);
    return registers.ax;
}

const std::vector<Call>& Calls() { return State().calls; }
std::uint16_t InterruptNumber() { return State().interrupt_number; }
machine::FarPointer StatusWordAddress() { return State().status_word; }
bool Initialised() { return State().initialised; }

void Reset() { State() = DriverState{}; }

}  // namespace voice_driver
