// The console texts of the drop-file readers, built apart from their writing
// so that every byte of them (bells included, which leave no mark on the
// screen) can be checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dropfiles {

// "Opening file "Chain.txt"" and its failure line, for the line-per-value
// formats; shown_name is the name as the message spells it.
std::string OpeningFileMessage(std::string_view shown_name);
std::string OpenFailureMessage(std::string_view shown_name);

// DORINFOn.DEF not openable; node_text is the first parameter as given.
std::string DorinfoOpenFailureMessage(std::string_view node_text);

std::string Pcboard14OpenFailureMessage();
std::string Pcboard12OpenFailureMessage();

// The three facts the PCBoard 14 reader shows as it finds them.
std::string Pcboard14PortLine(char port_character, std::uint16_t port);
std::string Pcboard14BaudLine(std::string_view speed_text, std::uint16_t speed, std::uint16_t error_position);
std::string Pcboard14TimeLine(std::uint16_t minutes);

// What DOOR32.SYS says of the line, as the PCBoard 14 reader shows its port.
std::string Door32CommLine(std::string_view comm_type_text, std::string_view handle_text);

// A DOOR.SYS that ends before the last line the door reads.
std::string DoorSysTooShortMessage(int lines, int lines_needed);

}  // namespace dropfiles
