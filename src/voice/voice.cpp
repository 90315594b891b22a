// Voice clips: reads the clip library's index, loads the sound card's voice
// driver into the heap, initialises it, reserves the work and clip buffers,
// and terminates the driver when the program ends. Nothing here plays a clip:
// the driver, the index and the buffers are only kept ready for the run.
#include "voice/voice.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "kit/open_failure.h"
#include "kit/text_helpers.h"
#include "platform/large_zeroed.h"
#include "platform/pc/machine.h"
#include "platform/pc/voice_driver.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/dos.h"
#include "platform/rtl/runtime.h"
#include "voice/voice_state.h"

std::uint16_t& VoiceStatusWord =
    *static_cast<std::uint16_t*>(runtime::TakeDataSegmentBytes(sizeof(std::uint16_t)));

namespace {

constexpr std::string_view kLibraryFileName = "QUILLET.VOC";
constexpr std::string_view kDriverFileName = "CT-VOICE.DRV";
constexpr std::string_view kFaultPlace = "StartVoiceClips";
// The driver image block is sized in 16 bits, 16 bytes more than the file.
constexpr std::int64_t kLargestDriverFile_bytes = 0xFFFF - 16;
// A block moved to the next paragraph boundary may lose up to this many
// bytes at its start.
constexpr std::size_t kParagraphSlack_bytes = 15;
constexpr std::uint16_t kCardInterrupt = 7;

// 11 KiB, untouched unless the clips are started: made when the program is
// built, so nothing writes it at start.
GIFSPECT_LARGE_ZEROED constinit VoiceUnitState Unit;
runtime::ExitProcedure SavedExitProcedure = nullptr;
// The library stays open for the whole run, as the clips would be read from it.
dos::File LibraryFile;

// The next paragraph boundary at or after the block's start: the driver is
// entered at offset 0 of a segment, and the work buffer is used the same way.
runtime::FarPointer ParagraphStart(void* block) {
    runtime::FarPointer start = runtime::ToFar(block);
    if (start.offset != 0) {
        start.segment = static_cast<std::uint16_t>(start.segment + 1);
        start.offset = 0;
    }
    return start;
}

// Reads count bytes, or as many as the file still has.
std::size_t ReadFully(dos::File& file, void* buffer, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        const long got = file.Read(bytes + total, count - total);
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

std::int32_t LittleEndian32(const std::uint8_t* bytes) {
    const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) |
                                (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(value);
}

void DecodeClipIndex(const std::uint8_t* bytes) {
    for (std::size_t entry = 0; entry < ClipIndexEntries; ++entry) {
        const std::uint8_t* raw = bytes + entry * ClipIndexEntryBytes;
        ClipIndexEntry& decoded = Unit.ClipIndex[entry];
        std::copy_n(raw, decoded.Leading.size(), decoded.Leading.begin());
        decoded.Length = LittleEndian32(raw + 34);
        decoded.Trailing = raw[38];
    }
}

// The library file is known to exist; failing to open it for read and write,
// or finding it shorter than its index, is an input/output fault.
void ReadClipIndex() {
    const int error = LibraryFile.Open(kLibraryFileName, dos::OpenMode::ReadWrite);
    if (error != dos::Ok) runtime::RunError(error, kFaultPlace);
    std::array<std::uint8_t, ClipIndexBytes> bytes{};
    if (ReadFully(LibraryFile, bytes.data(), bytes.size()) < bytes.size()) {
        runtime::RunError(runtime::ReadPastEnd, kFaultPlace);
    }
    DecodeClipIndex(bytes.data());
}

// Every clip buffer is sized for the largest clip; negative lengths never win,
// and only the low 16 bits of a length are kept.
void FindLargestClip() {
    Unit.LargestClipBytes = 0;
    for (const ClipIndexEntry& entry : Unit.ClipIndex) {
        if (entry.Length > static_cast<std::int32_t>(Unit.LargestClipBytes)) {
            Unit.LargestClipBytes = static_cast<std::uint16_t>(entry.Length & 0xFFFF);
        }
    }
}

[[noreturn]] void EndWithMessage(std::string_view message) {
    if (!message.empty()) crt::WriteLn(message);
    crt::WriteLn();
    runtime::Halt(0);
}

void LoadDriver() {
    dos::File driver;
    if (driver.Open(kDriverFileName, dos::OpenMode::ReadWrite) != dos::Ok) {
        LogOpenFailure("voice driver", kDriverFileName);
        EndWithMessage("CT-VOICE.DRV not found.");
    }
    const std::int64_t file_bytes = driver.Size();
    // Too large for its 16-bit block: it can't be a voice driver we can load.
    if (file_bytes < 0 || file_bytes > kLargestDriverFile_bytes) {
        EndWithMessage("CT-VOICE.DRV not found.");
    }
    const auto image_bytes = static_cast<std::size_t>(file_bytes);
    void* block = runtime::GetMem(image_bytes + 16);
    const runtime::FarPointer image = ParagraphStart(block);
    if (ReadFully(driver, runtime::FromFar(image), image_bytes) < image_bytes) {
        runtime::RunError(runtime::ReadPastEnd, kFaultPlace);
    }
    driver.Close();
    Unit.FarAddresses[0] = image;
}

std::string_view InitErrorMessage(std::uint16_t status) {
    switch (status) {
    case 1: return "Driver Init Error: Voice card fails";
    case 2: return "Driver Init Error: I/O read/write fails";
    case 3: return "Driver Init Error: Interrupt for DMA fails";
    default: return {};
    }
}

// A low byte of 1 to 3 is a failed initialisation; only the three plain
// statuses have a message of their own.
void InitialiseDriver() {
    CallVoiceDriver(voice_driver::SetInterrupt, kCardInterrupt, 0, 0, 0, 0);
    VoiceStatusWord = 0;
    const std::uint16_t status = CallVoiceDriver(voice_driver::Initialise, 0, 0, 0, 0, 0);
    const std::uint8_t failure = static_cast<std::uint8_t>(status & 0xFF);
    if (failure >= 1 && failure <= 3) EndWithMessage(InitErrorMessage(status));
    const runtime::FarPointer status_word = runtime::ToFar(&VoiceStatusWord);
    CallVoiceDriver(voice_driver::SetStatusWord, 0, 0, 0, status_word.offset, status_word.segment);
    Unit.DriverInitialised = true;
}

// Reservations are made only while more than keep_free bytes would stay free
// after them. The block is taken with room for the move of its start to a
// paragraph, so all 25000 bytes from there on are its own.
void ReserveWorkBuffer(std::int32_t keep_free) {
    const std::size_t block_bytes = WorkBufferBytes + kParagraphSlack_bytes;
    if (runtime::MemAvail() - static_cast<std::int32_t>(block_bytes) <= keep_free) return;
    Unit.WorkBuffer = ParagraphStart(runtime::GetMem(block_bytes));
    Unit.WorkBufferReserved = true;
}

// A buffer of no bytes needs no memory: it is recorded with a nil address.
runtime::FarPointer ReserveClipBuffer(std::uint16_t size_bytes) {
    if (size_bytes == 0) return runtime::FarPointer{};
    return runtime::ToFar(runtime::GetMem(size_bytes));
}

void ReserveClipBuffers(std::int32_t keep_free, std::int32_t budget) {
    const std::int32_t clip_bytes = Unit.LargestClipBytes;
    ClipBufferTable& table = Unit.ClipBuffers;
    while (table.Count < ClipBufferSlots && runtime::MemAvail() - clip_bytes > keep_free &&
           (table.Count + 1) * clip_bytes < budget) {
        ++table.Count;
        Unit.FarAddresses[table.Count] = ReserveClipBuffer(Unit.LargestClipBytes);
        table.Slots[table.Count].Name.clear();
        table.Slots[table.Count].Number = 0;
    }
}

}  // namespace

const VoiceUnitState& VoiceUnit() { return Unit; }

// Program start: a freshly loaded unit, whose exit procedure joins the chain
// whether or not the voice clips are ever started.
void InitialiseVoiceUnit() {
    LibraryFile.Close();
    // A unit never started is still as the program was loaded: resetting it
    // would make each page of its clip index the door's own.
    if (Unit.Started) Unit = VoiceUnitState{};
    VoiceStatusWord = 0;
    SavedExitProcedure = runtime::ExitProc();
    runtime::SetExitProc(StopVoiceClips);
}

void StartVoiceClips(std::int32_t keep_free, std::int32_t budget) {
    if (!FileExists(kLibraryFileName)) return;
    Unit.Started = true;
    ReadClipIndex();
    FindLargestClip();
    LoadDriver();
    InitialiseDriver();
    Unit.ClipBuffers.Count = 0;
    ReserveWorkBuffer(keep_free);
    ReserveClipBuffers(keep_free, budget);
}

void StopVoiceClips() {
    if (Unit.DriverInitialised) CallVoiceDriver(voice_driver::Terminate, 0, 0, 0, 0, 0);
    runtime::SetExitProc(SavedExitProcedure);
}

std::uint16_t CallVoiceDriver(std::uint16_t function, std::uint16_t ax, std::uint16_t cx,
                              std::uint16_t dx, std::uint16_t di, std::uint16_t es) {
    machine::Registers registers;
    registers.bx = function;
    registers.ax = ax;
    registers.cx = cx;
    registers.dx = dx;
    registers.di = di;
    registers.es = es;
    voice_driver::FarCall(Unit.FarAddresses[0], registers);
    Unit.DriverStatus = registers.ax;
    return Unit.DriverStatus;
}
