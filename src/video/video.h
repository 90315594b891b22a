// The local console unit: which video adapter drives the console, the text
// cursor's shape, and saving and restoring the whole text screen.
#pragma once

#include <cstdint>

bool HasEgaBios();
std::uint8_t VideoAdapterKind();  // 0 MDA, 1 CGA, 2 EGA/VGA mono, 3 EGA/VGA colour
std::uint16_t CharacterHeight();
std::uint16_t VideoSegment();
void HideCursor();
void ShowCursor();
void SaveScreen();
void RestoreScreen();

// Unit start: takes the 4000-byte screen-save buffer from the heap.
void InitialiseVideoUnit();
