// Door output: every text reaches the caller (as sent) and the local console
// (as shown), with cursor positions and colours as ANSI codes for the caller.
#pragma once

#include <cstdint>
#include <string_view>

void DoorWrite(std::string_view text);
void DoorWriteLine(std::string_view text);
void DoorClearScreen();
void DoorGotoXY(std::uint16_t column, std::uint16_t row);
void DoorSetForeground(std::uint8_t colour);
void DoorSetBackground(std::uint8_t colour);
void DoorSetColours(std::uint8_t foreground, std::uint8_t background);
// A colour as the door shows it (CurrentForeground, a captured cell) set
// again as it is: it went through the remap tables when it was first set,
// and a second pass would undo a swap of two colours.
void DoorSetShownForeground(std::uint8_t colour);
void DoorSetShownBackground(std::uint8_t colour);
void SetLocalForeground(std::uint16_t colour);
void SetLocalBackground(std::uint16_t colour);
void SendTextToCaller(std::string_view text);
void SendCharToCaller(std::uint8_t byte);

// A watcher of the caller's byte stream, called with every byte handed to
// the front end (nullptr: none). Lets a capture or a test see exactly what
// the caller was sent, whichever way the port is driven.
using CallerByteObserver = void (*)(std::uint8_t byte);
void SetCallerByteObserver(CallerByteObserver observer);
