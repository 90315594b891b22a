// The console texts of the drop-file readers (see messages.h).
#include "dropfiles/messages.h"

namespace dropfiles {

namespace {
// "\a" is the BEL control character, so these texts hold characters that sound rather than show,
// and they count in the string's length.
constexpr std::string_view kTwoBells = "\a\a";
constexpr std::string_view kThreeBells = "\a\a\a";

std::string Quoted(std::string_view name) {
    std::string text = "\"";
    text.append(name);
    text += '"';
    return text;
}
}  // namespace

std::string OpeningFileMessage(std::string_view shown_name) { return "Opening file " + Quoted(shown_name); }

std::string OpenFailureMessage(std::string_view shown_name) {
    std::string text(kTwoBells);
    text += "Error in opening " + Quoted(shown_name);
    return text;
}

// The node text goes in unconverted, just as ReadDorinfo builds the file name: "2" gives
// DORINFO2.DEF, and a missing parameter gives DORINFO.DEF.
std::string DorinfoOpenFailureMessage(std::string_view node_text) {
    std::string text(kTwoBells);
    text += "Can't open DORINFO";
    text.append(node_text);
    text += ".DEF";
    text.append(kTwoBells);
    return text;
}

std::string Pcboard14OpenFailureMessage() { return "...Unable to open PCBoard.Sys file..."; }

std::string Pcboard12OpenFailureMessage() {
    std::string text(kThreeBells);
    text += "Can't read system file PCBOARD.SYS";
    text.append(kThreeBells);
    return text;
}

// The character is appended as it is and the number in decimal, so '2' and 2 give "Port:2 - 2"
// after the indent.
std::string Pcboard14PortLine(char port_character, std::uint16_t port) {
    std::string text = "      Port:";
    text += port_character;
    text += " - " + std::to_string(port);
    return text;
}

// Puts the raw text beside its converted value: "2400", 2400 and 0 end as "Baud:2400 - 2400
// Err:0".
std::string Pcboard14BaudLine(std::string_view speed_text, std::uint16_t speed, std::uint16_t error_position) {
    std::string text = "      Baud:";
    text.append(speed_text);
    text += " - " + std::to_string(speed) + " Err:" + std::to_string(error_position);
    return text;
}

std::string Pcboard14TimeLine(std::uint16_t minutes) { return "  Time Left:" + std::to_string(minutes); }

// Both values stay text because ReadDoor32Sys shows them before converting either, so a malformed
// line appears as the board wrote it.
std::string Door32CommLine(std::string_view comm_type_text, std::string_view handle_text) {
    std::string text = "  Comm type:";
    text.append(comm_type_text);
    text += " - handle ";
    text.append(handle_text);
    return text;
}

// ReadDoorSys passes the count of lines read and its minimum of 20, and ends the door with this
// text when the first is smaller.
std::string DoorSysTooShortMessage(int lines, int lines_needed) {
    std::string text(kTwoBells);
    text += "Door.sys holds " + std::to_string(lines) + " lines; the door needs " + std::to_string(lines_needed);
    return text;
}

}  // namespace dropfiles
