// The video side of the PC BIOS: which adapter drives the console and which
// screen segment it decodes, the text modes it can set, int 10h (mode,
// cursor, EGA and font information) and int 11h (equipment list), plus the
// keyboard buffer the int 16h side reads.
#include "platform/pc/bios.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/host/settings.h"
#include "platform/large_zeroed.h"
#include "platform/pc/machine.h"

namespace bios {
namespace {

constexpr std::uint16_t kMonoSegment = 0xB000;
constexpr std::uint16_t kColourSegment = 0xB800;
constexpr std::size_t kSegmentSizeBytes = 32 * 1024;
// The largest screen this BIOS shows, 80 columns by 50 rows of two bytes.
constexpr std::size_t kLargestScreenBytes = 80 * 50 * 2;
constexpr std::uint8_t kBlankAttribute = 0x07;
constexpr std::uint16_t kFont8x8Flag = 0x100;
constexpr std::uint8_t kCursorInvisibleBit = 0x20;
constexpr std::uint8_t kCursorLineMask = 0x1F;
constexpr std::uint16_t kZeroFlag = 0x0040;

// Initial video mode field of the equipment list (bits 4-5).
constexpr std::uint16_t kEquipmentColour80 = 2;
constexpr std::uint16_t kEquipmentMono80 = 3;
constexpr std::uint16_t kEquipmentDiskette = 0x0001;

using SegmentMemory = std::array<std::uint8_t, kSegmentSizeBytes>;

// The segments' memory, apart from the adapter's state: all zero in the
// program's image, so a segment takes no page of the host's until something
// is written there (a colour adapter never touches the monochrome one).
struct alignas(4096) AdapterMemory {
    SegmentMemory mono{};
    SegmentMemory colour{};
    // What the CPU sees at a segment nothing decodes: the data bus floats high.
    SegmentMemory open_bus{};
};
GIFSPECT_LARGE_ZEROED constinit AdapterMemory g_memory{};

// Whether the CPU has had a segment's address since the BIOS last cleared
// it, and so may have written anywhere in it. A segment it has not had holds
// what the BIOS left there: nothing past the blank screen needs clearing.
struct HandedOut {
    bool mono = false;
    bool colour = false;
};
constinit HandedOut g_handed_out{};

bool& HandedOutFlag(const SegmentMemory& memory) {
    return &memory == &g_memory.mono ? g_handed_out.mono : g_handed_out.colour;
}

std::uint8_t* HandOut(SegmentMemory& memory) {
    HandedOutFlag(memory) = true;
    return memory.data();
}

struct VideoState {
    Adapter adapter = Adapter::VgaColour;
    TextScreen screen{};
    std::uint64_t generation = 0;
};

// Memory never written is left alone: clearing it would cost a page of the
// host's per 4 KiB. Memory the CPU never had is not even looked at (a look
// maps the pages in too); what it had is all zero when its first byte is and
// every byte equals the next, which the library's block compare answers at
// its own speed.
void ClearToZero(SegmentMemory& memory, std::size_t from) {
    if (!HandedOutFlag(memory)) return;
    const std::span<std::uint8_t> rest = std::span<std::uint8_t>(memory).subspan(from);
    const bool all_zero = rest[0] == 0 && std::memcmp(rest.data(), rest.data() + 1, rest.size() - 1) == 0;
    if (!all_zero) std::fill(rest.begin(), rest.end(), std::uint8_t{0});
}

// One blank cell, then what is filled copied onto the rest, doubling each
// time: a handful of block copies rather than a store a byte. Only the
// largest screen is blanked: no mode of this BIOS shows the memory past it
// (there is no page switch), so it is cleared to zero as above and costs no
// page of the host's until a program writes there.
void FillWithBlanks(SegmentMemory& memory) {
    memory[0] = ' ';
    memory[1] = kBlankAttribute;
    for (std::size_t filled = 2; filled < kLargestScreenBytes; filled *= 2) {
        std::memcpy(memory.data() + filled, memory.data(), std::min(filled, kLargestScreenBytes - filled));
    }
    ClearToZero(memory, kLargestScreenBytes);
    HandedOutFlag(memory) = false;
}

// Before InitialiseAdapter runs (unit tests of other parts): a VGA in 80x25
// colour text mode with a clear screen, as the PC leaves it after its POST.
VideoState PoweredOnVga() {
    VideoState state;
    FillWithBlanks(g_memory.colour);
    state.screen.cursor_start = 13;
    state.screen.cursor_end = 14;
    return state;
}

VideoState& Video() {
    static VideoState state = PoweredOnVga();
    return state;
}

// The BIOS holds 15 keys; a key beyond that is lost (the PC beeps).
constexpr std::size_t kKeyboardBufferKeys = 16;

struct KeyboardBuffer {
    std::array<Key, kKeyboardBufferKeys> keys{};
    std::size_t head = 0;  // next key to take
    std::size_t tail = 0;  // next free slot
};

KeyboardBuffer& Keyboard() {
    static KeyboardBuffer buffer;
    return buffer;
}

bool IsEga(Adapter adapter) { return adapter == Adapter::EgaColour || adapter == Adapter::EgaMono; }
bool IsVga(Adapter adapter) { return adapter == Adapter::VgaColour || adapter == Adapter::VgaMono; }
bool HasEgaBios(Adapter adapter) { return IsEga(adapter) || IsVga(adapter); }

bool IsMonochrome(Adapter adapter) {
    return adapter == Adapter::Mda || adapter == Adapter::EgaMono || adapter == Adapter::VgaMono;
}

// The mode the adapter really runs for a requested one: a monochrome display
// only has the 80-column mono mode, a colour one only the colour modes.
std::uint16_t EffectiveBaseMode(std::uint16_t requested, Adapter adapter) {
    const std::uint16_t base = requested & 0xFF;
    if (IsMonochrome(adapter)) return 7;
    if (base <= 3) return base;
    return 3;
}

int RowsFor(bool font8x8, Adapter adapter) {
    if (!font8x8) return 25;
    if (IsEga(adapter)) return 43;   // 350 scan lines / 8
    if (IsVga(adapter)) return 50;   // 400 scan lines / 8
    return 25;                       // CGA and MDA have no loadable font
}

std::uint8_t FontHeightFor(int rows, Adapter adapter) {
    if (rows > 25) return 8;
    switch (adapter) {
        case Adapter::Cga: return 8;
        case Adapter::Mda:
        case Adapter::EgaColour:
        case Adapter::EgaMono: return 14;
        case Adapter::VgaColour:
        case Adapter::VgaMono: return 16;
    }
    return 16;
}

// The underline cursor the BIOS sets with a mode: lines 6-7 of an 8-line
// cell, 11-12 of a 14-line cell, 13-14 of a 16-line cell.
void SetDefaultCursorShape(TextScreen& screen) {
    if (screen.font_height <= 8) {
        screen.cursor_start = 6;
        screen.cursor_end = 7;
    } else {
        screen.cursor_start = static_cast<std::uint8_t>(screen.font_height - 3);
        screen.cursor_end = static_cast<std::uint8_t>(screen.font_height - 2);
    }
    screen.cursor_hidden = false;
}

void ClearActiveMemory() {
    VideoState& video = Video();
    FillWithBlanks(IsMonochrome(video.adapter) ? g_memory.mono : g_memory.colour);
}

ScreenHook g_before_clear = nullptr;

void ApplyMode(std::uint16_t requested, bool clear_memory) {
    // What was written before the switch reaches the terminal first, as it
    // would have been seen on the PC's screen.
    if (clear_memory && g_before_clear != nullptr) g_before_clear();
    VideoState& video = Video();
    const std::uint16_t base = EffectiveBaseMode(requested, video.adapter);
    const int rows = RowsFor((requested & kFont8x8Flag) != 0, video.adapter);
    TextScreen& screen = video.screen;
    screen.mode = static_cast<std::uint16_t>(rows > 25 ? base | kFont8x8Flag : base);
    screen.columns = base <= 1 ? 40 : 80;
    screen.rows = rows;
    screen.font_height = FontHeightFor(rows, video.adapter);
    screen.cursor_x = 0;
    screen.cursor_y = 0;
    SetDefaultCursorShape(screen);
    if (clear_memory) ClearActiveMemory();
    MarkScreenChanged();
}

std::uint16_t InitialMode(Adapter adapter) { return IsMonochrome(adapter) ? 7 : 3; }

// ---- int 10h ------------------------------------------------------------------

void SetCursorShape(machine::Registers& registers) {
    TextScreen& screen = Screen();
    screen.cursor_start = registers.ch() & kCursorLineMask;
    screen.cursor_end = registers.cl() & kCursorLineMask;
    screen.cursor_hidden = (registers.ch() & kCursorInvisibleBit) != 0;
    MarkScreenChanged();
}

void SetCursorPosition(machine::Registers& registers) {
    TextScreen& screen = Screen();
    screen.cursor_y = static_cast<std::uint8_t>(registers.dx >> 8);
    screen.cursor_x = static_cast<std::uint8_t>(registers.dx & 0xFF);
    MarkScreenChanged();
}

void ReadCursor(machine::Registers& registers) {
    const TextScreen& screen = Screen();
    const auto start = static_cast<std::uint8_t>(screen.cursor_start | (screen.cursor_hidden ? kCursorInvisibleBit : 0));
    registers.set_ch(start);
    registers.set_cl(screen.cursor_end);
    registers.dx = static_cast<std::uint16_t>(((screen.cursor_y & 0xFF) << 8) | (screen.cursor_x & 0xFF));
}

void ReadMode(machine::Registers& registers) {
    const TextScreen& screen = Screen();
    registers.set_al(static_cast<std::uint8_t>(screen.mode & 0xFF));
    registers.set_ah(static_cast<std::uint8_t>(screen.columns));
    registers.set_bh(0);
}

// AH=00h: bit 7 of AL keeps the memory as it is.
void SetModeRequest(machine::Registers& registers) {
    const std::uint8_t mode = registers.al() & 0x7F;
    ApplyMode(mode, (registers.al() & 0x80) == 0);
}

// AH=11h: loading a ROM font changes the rows of the text mode.
void CharacterGenerator(machine::Registers& registers) {
    const Adapter adapter = CurrentAdapter();
    if (!HasEgaBios(adapter)) return;
    const std::uint16_t base = Screen().mode & 0xFF;
    switch (registers.al()) {
        case 0x12:  // 8x8 font
            ApplyMode(base | kFont8x8Flag, false);
            break;
        case 0x11:  // 8x14 font
        case 0x14:  // 8x16 font
            ApplyMode(base, false);
            break;
        case 0x30: {  // font information
            registers.cx = Screen().font_height;
            registers.dx = static_cast<std::uint16_t>((registers.dx & 0xFF00) | ((Screen().rows - 1) & 0xFF));
            break;
        }
        default: break;
    }
}

// AH=12h BL=10h: an EGA or VGA BIOS reports its display and memory; older
// BIOSes leave the registers alone, which is how callers tell them apart.
void AlternateSelect(machine::Registers& registers) {
    const Adapter adapter = CurrentAdapter();
    if (!HasEgaBios(adapter) || registers.bl() != 0x10) return;
    registers.set_bh(IsMonochrome(adapter) ? 1 : 0);
    registers.set_bl(3);  // 256 KiB
    registers.set_ch(0);  // feature bits
    registers.set_cl(IsMonochrome(adapter) ? 0x0B : 0x09);  // switch settings
}

// AH=1Ah AL=00h: VGA display combination code.
void DisplayCombination(machine::Registers& registers) {
    const Adapter adapter = CurrentAdapter();
    if (!IsVga(adapter) || registers.al() != 0) return;
    registers.set_al(0x1A);
    registers.set_bl(IsMonochrome(adapter) ? 0x07 : 0x08);
    registers.set_bh(0);
}

void VideoInterrupt(machine::Registers& registers) {
    switch (registers.ah()) {
        case 0x00: SetModeRequest(registers); break;
        case 0x01: SetCursorShape(registers); break;
        case 0x02: SetCursorPosition(registers); break;
        case 0x03: ReadCursor(registers); break;
        case 0x0F: ReadMode(registers); break;
        case 0x11: CharacterGenerator(registers); break;
        case 0x12: AlternateSelect(registers); break;
        case 0x1A: DisplayCombination(registers); break;
        default: break;
    }
}

// ---- int 11h ------------------------------------------------------------------

void EquipmentInterrupt(machine::Registers& registers) {
    const std::uint16_t video = IsMonochrome(CurrentAdapter()) ? kEquipmentMono80 : kEquipmentColour80;
    registers.ax = static_cast<std::uint16_t>(kEquipmentDiskette | (video << 4));
}

// ---- int 16h ------------------------------------------------------------------

void WaitForKey() {
    while (!KeyWaiting()) machine::Idle();
}

Key PeekKey() {
    const KeyboardBuffer& buffer = Keyboard();
    return buffer.keys[buffer.head];
}

std::uint16_t KeyWord(Key key) { return static_cast<std::uint16_t>((key.scan << 8) | key.ascii); }

void KeyboardInterrupt(machine::Registers& registers) {
    switch (registers.ah()) {
        case 0x00:
        case 0x10:
            WaitForKey();
            registers.ax = KeyWord(PopKey());
            break;
        case 0x01:
        case 0x11:
            if (!KeyWaiting()) machine::KeyTestFoundNothing();
            if (KeyWaiting()) {
                registers.ax = KeyWord(PeekKey());
                registers.flags &= static_cast<std::uint16_t>(~kZeroFlag);
            } else {
                registers.flags |= kZeroFlag;
            }
            break;
        case 0x02:
            registers.set_al(0);  // no shift keys held
            break;
        default: break;
    }
}

}  // namespace

std::optional<Adapter> AdapterNamed(std::string_view name) {
    if (name == "vga") return Adapter::VgaColour;
    if (name == "vga-mono") return Adapter::VgaMono;
    if (name == "ega") return Adapter::EgaColour;
    if (name == "ega-mono") return Adapter::EgaMono;
    if (name == "cga") return Adapter::Cga;
    if (name == "mda") return Adapter::Mda;
    return std::nullopt;
}

SettingCheck InitialiseAdapter() {
    const char* value = settings::Value("HATCH_VIDEO");
    const std::optional<Adapter> adapter =
        value == nullptr || value[0] == '\0' ? std::optional<Adapter>(Adapter::VgaColour) : AdapterNamed(value);
    if (!adapter) {
        return SettingProblem{"HATCH_VIDEO", value, std::string(settings::Row("HATCH_VIDEO").problem)};
    }
    SetAdapter(*adapter);
    machine::SetIntVec(0x10, &VideoInterrupt);
    machine::SetIntVec(0x11, &EquipmentInterrupt);
    machine::SetIntVec(0x16, &KeyboardInterrupt);
    return std::nullopt;
}

void SetAdapter(Adapter adapter) {
    Video().adapter = adapter;
    // The segment the adapter decodes is blanked by the mode set. The other
    // one is cleared when the CPU may have written there; what the BIOS
    // itself left in it (nothing, or a blank screen) is out of sight until
    // a mode set blanks it again.
    SegmentMemory& undecoded = IsMonochrome(adapter) ? g_memory.colour : g_memory.mono;
    ClearToZero(undecoded, 0);
    HandedOutFlag(undecoded) = false;
    ApplyMode(InitialMode(adapter), true);
}

Adapter CurrentAdapter() { return Video().adapter; }
bool AdapterIsMonochrome() { return IsMonochrome(Video().adapter); }

std::uint8_t* VideoMemory(std::uint16_t segment) {
    VideoState& video = Video();
    const bool mono = IsMonochrome(video.adapter);
    if (segment == kMonoSegment && mono) return HandOut(g_memory.mono);
    if (segment == kColourSegment && !mono) return HandOut(g_memory.colour);
    // Refilled on every request: whatever was stored there is not kept.
    g_memory.open_bus.fill(0xFF);
    return g_memory.open_bus.data();
}

// The adapter always decodes the segment it displays.
std::uint8_t* ActiveVideoMemory() {
    VideoState& video = Video();
    return HandOut(IsMonochrome(video.adapter) ? g_memory.mono : g_memory.colour);
}
std::uint16_t ActiveVideoSegment() { return AdapterIsMonochrome() ? kMonoSegment : kColourSegment; }

TextScreen& Screen() { return Video().screen; }

void SetVideoMode(std::uint16_t mode) { ApplyMode(mode, true); }

void SetBeforeClearHook(ScreenHook hook) { g_before_clear = hook; }

void MarkScreenChanged() {
    ++Video().generation;
    machine::NoteActivity();
}
std::uint64_t ScreenGeneration() { return Video().generation; }

void PushKey(Key key) {
    KeyboardBuffer& buffer = Keyboard();
    if (KeyboardFull()) return;  // the key is lost
    buffer.keys[buffer.tail] = key;
    buffer.tail = (buffer.tail + 1) % kKeyboardBufferKeys;
    machine::NoteActivity();
}

bool KeyWaiting() { return Keyboard().head != Keyboard().tail; }

bool KeyboardFull() { return (Keyboard().tail + 1) % kKeyboardBufferKeys == Keyboard().head; }

Key PopKey() {
    KeyboardBuffer& buffer = Keyboard();
    if (!KeyWaiting()) return Key{};
    const Key key = buffer.keys[buffer.head];
    buffer.head = (buffer.head + 1) % kKeyboardBufferKeys;
    machine::NoteActivity();
    return key;
}

void ClearKeyboard() {
    Keyboard().head = 0;
    Keyboard().tail = 0;
}

}  // namespace bios
