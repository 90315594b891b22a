// Door input: keys from the caller and the local keyboard, the caller's
// cursor-key sequences, and the line editor with type-ahead.
#pragma once

#include <cstdint>

#include "kit/short_text.h"

std::uint8_t DoorGetKey();
std::uint8_t DoorGetKeyFiltered();
bool DoorKeyPressed();
// Reads an answer of at most max_length bytes into text.
void DoorReadLine(Text255& text, std::uint16_t max_length, bool coloured_field);
bool ReceiveFromCaller(std::uint8_t& byte);
Text255 TakeTypeAhead();
