// The PC BIOS video side and its memory: the adapter model (HATCH_VIDEO), the
// text screen memory at B000h and B800h, int 10h (cursor position and shape,
// EGA information, font information) and int 11h (equipment list), and the
// keyboard buffer behind int 16h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/setting_problem.h"
#include "platform/terminal/text_screen.h"

namespace bios {

enum class Adapter : std::uint8_t {
    VgaColour,  // default
    VgaMono,
    EgaColour,
    EgaMono,
    Cga,
    Mda,
};

// Chooses the adapter from HATCH_VIDEO ("vga", "vga-mono", "ega", "ega-mono",
// "cga", "mda"; unset or empty: vga); called once at machine start, which a
// name of no adapter stops. Tests may set it directly.
SettingCheck InitialiseAdapter();
// The adapter a HATCH_VIDEO name stands for.
std::optional<Adapter> AdapterNamed(std::string_view name);
void SetAdapter(Adapter adapter);
Adapter CurrentAdapter();
bool AdapterIsMonochrome();

// Text screen memory of a segment (B000h or B800h): 32 KiB each. The segment
// the adapter does not decode reads as open bus (FFh) and ignores writes.
// Both are asked for again after a mode set: the BIOS knows by these
// requests which memory a program may have written, and clears only that.
std::uint8_t* VideoMemory(std::uint16_t segment);
// The memory the adapter displays now.
std::uint8_t* ActiveVideoMemory();
std::uint16_t ActiveVideoSegment();

// Text mode state the renderer and the console share (declared with the
// terminal, which draws from it).
using TextScreen = text_screen::TextScreen;
TextScreen& Screen();

// Sets a text mode on the adapter: rows from the mode and adapter, memory
// cleared to blanks in light grey on black, cursor home.
void SetVideoMode(std::uint16_t mode);
// Runs before a mode switch clears screen memory: the console shows what was
// written before it, as it would have been seen on the PC's screen. One
// hook; the console's.
using ScreenHook = void (*)();
void SetBeforeClearHook(ScreenHook hook);

// Bumps whenever screen memory or the cursor may have changed (cheap dirty
// test for the renderer).
void MarkScreenChanged();
std::uint64_t ScreenGeneration();

// ---- Keyboard buffer (int 16h side) --------------------------------------------
// A key as the BIOS keeps it: ASCII code and scan code (ASCII 0 for an
// extended key); declared with the terminal, which decodes keys into it.
using Key = text_screen::Key;
void PushKey(Key key);
bool KeyWaiting();
// No room for another key (the BIOS holds 15); a key pushed now is lost.
bool KeyboardFull();
Key PopKey();
void ClearKeyboard();

}  // namespace bios
