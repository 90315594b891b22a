// The terminfo entry of the console's terminal, read with the terminfo
// library (setupterm), and its strings expanded as tputs sends them. The
// library is loaded when a console is first drawn: a headless door never
// maps it.
#include "platform/terminal/terminal_strings.h"

#include <dlfcn.h>

#include <cstdlib>

#ifndef GIFSPECT_TERMINFO_LIBRARY
#define GIFSPECT_TERMINFO_LIBRARY "libtinfo.so.6"
#endif

namespace terminal_strings {
namespace {

// Below, after term.h, whose capability names are macros that would clash
// with ordinary words (lines, columns, bell).
bool LoadLibrary();
// 1: read; 0: no such type; -1: no terminal database.
int SetUp(const char* name, int fd);
std::string String(const char* name);
int Number(const char* name);
bool Flag(const char* name);
void KeepParameterisedStrings();
bool HasCursorAddress();

}  // namespace

bool Load(int fd, Strings& strings, std::string& problem) {
    const char* term = std::getenv("TERM");
    // Without TERM the terminal is taken for the plainest one that can place
    // the cursor.
    const char* name = term != nullptr && term[0] != '\0' ? term : "vt100";
    const std::string quoted = std::string("TERM \"") + name + "\"";
    if (!LoadLibrary()) {
        problem = "no terminfo library (" GIFSPECT_TERMINFO_LIBRARY ") to look " + quoted + " up with";
        return false;
    }
    const int status = SetUp(name, fd);
    if (status != 1) {
        problem = status == -1 ? "no terminal database to look " + quoted + " up in"
                               : quoted + " is no terminal type this system knows";
        return false;
    }
    KeepParameterisedStrings();
    if (!HasCursorAddress()) {
        problem = quoted + " cannot place the cursor";
        return false;
    }
    strings = Strings{};
    strings.clear_screen = String("clear");
    strings.reset_attributes = String("sgr0");
    strings.bold = String("bold");
    strings.blink = String("blink");
    strings.reverse = String("rev");
    strings.underline = String("smul");
    strings.hide_cursor = String("civis");
    strings.show_cursor = String("cnorm");
    strings.clear_to_end_of_row = String("el");
    strings.bell = String("bel");
    if (strings.bell.empty()) strings.bell.push_back('\a');  // the ASCII bell
    strings.has_cursor_address = HasCursorAddress();
    strings.last_cell_scrolls = Flag("am") && !Flag("xenl");
    strings.erase_keeps_background = Flag("bce") && !strings.clear_to_end_of_row.empty();
    strings.colours = Number("colors");
    strings.pairs = Number("pairs");
    strings.lines = Number("lines");
    strings.columns = Number("cols");
    return true;
}

}  // namespace terminal_strings

#include <term.h>

namespace terminal_strings {
namespace {

// The library's functions, each declared as term.h declares it.
struct Terminfo {
    bool looked = false;
    bool loaded = false;
    TERMINAL** current = nullptr;  // cur_term
    decltype(&::setupterm) setup = nullptr;
    decltype(&::del_curterm) free_terminal = nullptr;
    decltype(&::tigetstr) get_string = nullptr;
    decltype(&::tigetnum) get_number = nullptr;
    decltype(&::tigetflag) get_flag = nullptr;
    decltype(&::tputs) put_string = nullptr;
    decltype(&::tiparm) expand = nullptr;
};

Terminfo g_terminfo;

template <typename Pointer>
bool Find(void* library, const char* name, Pointer& pointer) {
    pointer = reinterpret_cast<Pointer>(dlsym(library, name));
    return pointer != nullptr;
}

// Once: a library that is missing, or lacks a function, stays so.
bool LoadLibrary() {
    Terminfo& terminfo = g_terminfo;
    if (terminfo.looked) return terminfo.loaded;
    terminfo.looked = true;
    void* library = dlopen(GIFSPECT_TERMINFO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    terminfo.loaded = Find(library, "cur_term", terminfo.current) && Find(library, "setupterm", terminfo.setup) &&
                      Find(library, "del_curterm", terminfo.free_terminal) &&
                      Find(library, "tigetstr", terminfo.get_string) &&
                      Find(library, "tigetnum", terminfo.get_number) &&
                      Find(library, "tigetflag", terminfo.get_flag) && Find(library, "tputs", terminfo.put_string) &&
                      Find(library, "tiparm", terminfo.expand);
    if (!terminfo.loaded) {
        dlclose(library);
        terminfo = Terminfo{true, false};
    }
    return terminfo.loaded;
}

std::string* g_collected = nullptr;
// The parameterised strings of the entry read last.
const char* g_cursor_address = nullptr;
const char* g_foreground = nullptr;
const char* g_background = nullptr;
bool g_colours_numbered_the_pc_way = false;  // setf and setb only
// Nearly every terminal places the cursor with ECMA-48's CUP, ESC [ row ;
// column H counted from 1. When the entry's string gives exactly those
// bytes, a move is written here instead of the string being expanded anew
// for every run of changed cells.
bool g_cursor_address_is_cup = false;

int Collect(int byte) {
    if (g_collected != nullptr) g_collected->push_back(static_cast<char>(byte));
    return byte;
}

bool IsCapability(const char* capability) {
    return capability != nullptr && capability != reinterpret_cast<const char*>(-1) && capability[0] != '\0';
}

// The bytes a terminfo string stands for: padding ("$<5>") becomes the pad
// bytes it asks for, never text on the screen.
std::string Bytes(const char* capability) {
    std::string bytes;
    if (!IsCapability(capability)) return bytes;
    g_collected = &bytes;
    g_terminfo.put_string(capability, 1, Collect);
    g_collected = nullptr;
    return bytes;
}

const char* Capability(const char* name) {
    const char* capability = g_terminfo.get_string(name);
    return IsCapability(capability) ? capability : nullptr;
}

// A terminal read again replaces the one read before, which is freed.
int SetUp(const char* name, int fd) {
    TERMINAL* const before = *g_terminfo.current;
    int status = 0;
    if (g_terminfo.setup(name, fd, &status) != 0) return status == -1 ? -1 : 0;  // 0: OK
    if (before != nullptr && before != *g_terminfo.current) g_terminfo.free_terminal(before);
    return 1;
}

std::string String(const char* name) { return Bytes(Capability(name)); }

int Number(const char* name) {
    const int value = g_terminfo.get_number(name);
    return value > 0 ? value : 0;
}

bool Flag(const char* name) { return g_terminfo.get_flag(name) > 0; }

std::string CupBytes(int row, int column) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Tried at the corners and at one- to three-digit places: an entry that
// counts from 0, swaps the order or pads the move is expanded as it is.
bool CursorAddressIsCup() {
    constexpr int kProbes[][2] = {{0, 0}, {8, 9}, {23, 79}, {49, 131}};
    for (const auto& probe : kProbes) {
        if (Bytes(g_terminfo.expand(g_cursor_address, probe[0], probe[1])) != CupBytes(probe[0], probe[1])) return false;
    }
    return true;
}

void KeepParameterisedStrings() {
    g_cursor_address = Capability("cup");
    g_cursor_address_is_cup = g_cursor_address != nullptr && CursorAddressIsCup();
    g_foreground = Capability("setaf");
    g_background = Capability("setab");
    g_colours_numbered_the_pc_way = g_foreground == nullptr;
    if (g_colours_numbered_the_pc_way) {
        g_foreground = Capability("setf");
        g_background = Capability("setb");
    }
}

bool HasCursorAddress() { return g_cursor_address != nullptr; }

// setf and setb number colours the PC way (1 blue, 4 red).
int SwapRedAndBlue(int colour) {
    const int low = colour & 7;
    return (colour & ~7) | ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
}

std::string Colour(const char* capability, int colour) {
    if (capability == nullptr) return std::string();
    return Bytes(g_terminfo.expand(capability, g_colours_numbered_the_pc_way ? SwapRedAndBlue(colour) : colour));
}

}  // namespace

std::string CursorAddress(int row, int column) {
    if (g_cursor_address == nullptr) return "\r\n";
    if (g_cursor_address_is_cup && row >= 0 && column >= 0) return CupBytes(row, column);
    return Bytes(g_terminfo.expand(g_cursor_address, row, column));
}

std::string Foreground(int colour) { return Colour(g_foreground, colour); }
std::string Background(int colour) { return Colour(g_background, colour); }

}  // namespace terminal_strings
