// The voice unit's own data: the clip index read from QUILLET.VOC, the far
// addresses of the driver image and the clip buffers, the driver's status and
// the unit's flags. It lives in the program's global data; only the buffers
// themselves come from the heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kit/short_text.h"
#include "platform/rtl/runtime.h"

inline constexpr std::size_t ClipIndexEntries = 255;
inline constexpr std::size_t ClipIndexEntryBytes = 39;
inline constexpr std::size_t ClipIndexBytes = ClipIndexEntries * ClipIndexEntryBytes;  // 9945
inline constexpr std::size_t ClipBufferSlots = 10;
inline constexpr std::size_t WorkBufferBytes = 25000;

// One entry of the library's index; only the length means anything here.
struct ClipIndexEntry {
    std::array<std::uint8_t, 34> Leading{};
    std::int32_t Length = 0;  // bytes 34..37, little-endian
    std::uint8_t Trailing = 0;
};

// A clip buffer slot: its name and number are empty until a clip is played,
// which this program never does.
struct ClipSlot {
    ShortText<8> Name;
    std::uint16_t Number = 0;
};

struct ClipBufferTable {
    std::uint8_t Count = 0;                          // slots 1..Count are reserved
    std::array<ClipSlot, ClipBufferSlots + 1> Slots{};  // index 0 unused
};

struct VoiceUnitState {
    std::array<ClipIndexEntry, ClipIndexEntries> ClipIndex{};
    std::uint16_t LargestClipBytes = 0;  // L: sizes every clip buffer
    // Entry 0 is the driver image, entries 1..10 the clip buffers.
    std::array<runtime::FarPointer, ClipBufferSlots + 1> FarAddresses{};
    std::uint16_t DriverStatus = 0;
    bool DriverInitialised = false;
    runtime::FarPointer WorkBuffer;
    bool WorkBufferReserved = false;
    ClipBufferTable ClipBuffers;
    bool Started = false;  // the clips were started: the state above is written
};

// The unit's state, for the tests and for a future clip player.
const VoiceUnitState& VoiceUnit();
// The word whose address the driver is given at initialisation. It lives in
// the program's data segment, so its far address is a real one.
extern std::uint16_t& VoiceStatusWord;
