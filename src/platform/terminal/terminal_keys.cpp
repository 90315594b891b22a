// Decodes what a terminal sends for a key into the ASCII code and scan code a
// PC keyboard would give: ALT-letter from ESC + letter, the cursor block and
// function keys from their CSI and SS3 sequences. All knowledge is in tables.
#include "platform/terminal/terminal_keys.h"

#include <array>
#include <optional>

namespace terminal_keys {
namespace {

constexpr char kEscape = 27;
constexpr std::uint8_t kTerminalBackspace = 127;

// Scan codes of the PC keyboard.
enum Scan : std::uint8_t {
    kScanEscape = 1,
    kScanBackspace = 14,
    kScanTab = 15,
    kScanEnter = 28,
    kScanSpace = 57,
    kScanF1 = 59,
    kScanF2 = 60,
    kScanF3 = 61,
    kScanF4 = 62,
    kScanF5 = 63,
    kScanF6 = 64,
    kScanF7 = 65,
    kScanF8 = 66,
    kScanF9 = 67,
    kScanF10 = 68,
    kScanHome = 71,
    kScanUp = 72,
    kScanPageUp = 73,
    kScanLeft = 75,
    kScanRight = 77,
    kScanEnd = 79,
    kScanDown = 80,
    kScanPageDown = 81,
    kScanInsert = 82,
    kScanDelete = 83,
    kScanF11 = 133,
    kScanF12 = 134,
    kScanAlt1 = 120,  // ALT-1 .. ALT-9, ALT-0 follow in order
};

// Scan code of each letter key, a to z, on a QWERTY keyboard.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n-z
};
// Scan code of the digit keys 0 to 9 of the main block.
constexpr std::array<std::uint8_t, 10> kDigitScan = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10};

struct FinalKey {
    char final_byte;
    std::uint8_t scan;
};

// CSI or SS3 followed by one letter: cursor block and F1-F4.
constexpr std::array<FinalKey, 10> kLetterFinals = {{
    {'A', kScanUp},   {'B', kScanDown}, {'C', kScanRight}, {'D', kScanLeft},
    {'H', kScanHome}, {'F', kScanEnd},  {'P', kScanF1},    {'Q', kScanF2},
    {'R', kScanF3},   {'S', kScanF4},
}};

struct NumberedKey {
    int number;
    std::uint8_t scan;
};

// CSI number ~ (vt220 style, xterm and the Linux console).
constexpr std::array<NumberedKey, 20> kTildeKeys = {{
    {1, kScanHome},    {2, kScanInsert}, {3, kScanDelete}, {4, kScanEnd},
    {5, kScanPageUp},  {6, kScanPageDown}, {7, kScanHome}, {8, kScanEnd},
    {11, kScanF1},     {12, kScanF2},    {13, kScanF3},    {14, kScanF4},
    {15, kScanF5},     {17, kScanF6},    {18, kScanF7},    {19, kScanF8},
    {20, kScanF9},     {21, kScanF10},   {23, kScanF11},   {24, kScanF12},
}};

// Keypad keys an application-mode keypad sends as SS3 + byte.
struct KeypadKey {
    char final_byte;
    char ascii;
};
constexpr std::array<KeypadKey, 16> kKeypadKeys = {{
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'},
    {'x', '8'}, {'y', '9'}, {'j', '*'}, {'k', '+'}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'M', '\r'},
}};

std::uint8_t PlainScan(std::uint8_t byte) {
    switch (byte) {
        case 8: return kScanBackspace;
        case 9: return kScanTab;
        case 13: return kScanEnter;
        case 27: return kScanEscape;
        case ' ': return kScanSpace;
        default: break;
    }
    if (byte >= 'a' && byte <= 'z') return kLetterScan[byte - 'a'];
    if (byte >= 'A' && byte <= 'Z') return kLetterScan[byte - 'A'];
    if (byte >= 1 && byte <= 26) return kLetterScan[byte - 1];  // control letters
    if (byte >= '0' && byte <= '9') return kDigitScan[byte - '0'];
    return 0;
}

Decoded Plain(std::uint8_t ascii, std::size_t consumed) {
    return Decoded{text_screen::Key{ascii, PlainScan(ascii)}, consumed, false};
}

Decoded Extended(std::uint8_t scan, std::size_t consumed) { return Decoded{text_screen::Key{0, scan}, consumed, false}; }

Decoded Dropped(std::size_t consumed) { return Decoded{text_screen::Key{}, consumed, true}; }

Decoded NeedMore() { return Decoded{}; }

std::optional<std::uint8_t> LetterFinalScan(char final_byte) {
    for (const FinalKey& key : kLetterFinals) {
        if (key.final_byte == final_byte) return key.scan;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> TildeScan(int number) {
    for (const NumberedKey& key : kTildeKeys) {
        if (key.number == number) return key.scan;
    }
    return std::nullopt;
}

// ALT with a letter or digit key: ASCII 0 and the key's scan code.
std::optional<std::uint8_t> AltScan(std::uint8_t byte) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) return PlainScan(byte);
    if (byte >= '1' && byte <= '9') return static_cast<std::uint8_t>(kScanAlt1 + (byte - '1'));
    if (byte == '0') return static_cast<std::uint8_t>(kScanAlt1 + 9);
    return std::nullopt;
}

bool IsParameterByte(char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediateByte(char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinalByte(char byte) { return byte >= 0x40 && byte <= 0x7E; }

// The first number of a parameter string ("15;2" gives 15); 1 when absent.
int FirstParameter(std::string_view parameters) {
    int number = 0;
    bool any_digit = false;
    for (char byte : parameters) {
        if (byte < '0' || byte > '9') break;
        number = number * 10 + (byte - '0');
        any_digit = true;
        if (number > 999) break;
    }
    return any_digit ? number : 1;
}

// ESC [ parameters intermediates final. Modifiers (";2" and the like) are
// ignored: the PC key without the shift state is the nearest the door knows.
Decoded DecodeCsi(std::string_view bytes, bool more_may_follow) {
    std::size_t index = 2;
    // The Linux console sends F1-F5 as ESC [ [ A .. E.
    if (index < bytes.size() && bytes[index] == '[') {
        if (index + 1 >= bytes.size()) return more_may_follow ? NeedMore() : Dropped(bytes.size());
        const char letter = bytes[index + 1];
        if (letter >= 'A' && letter <= 'E') return Extended(static_cast<std::uint8_t>(kScanF1 + (letter - 'A')), 4);
        return Dropped(4);
    }
    const std::size_t parameters_start = index;
    while (index < bytes.size() && IsParameterByte(bytes[index])) ++index;
    const std::string_view parameters = bytes.substr(parameters_start, index - parameters_start);
    while (index < bytes.size() && IsIntermediateByte(bytes[index])) ++index;
    if (index >= bytes.size()) return more_may_follow ? NeedMore() : Dropped(bytes.size());
    const char final_byte = bytes[index];
    const std::size_t consumed = index + 1;
    if (!IsFinalByte(final_byte)) return Dropped(index);  // broken sequence: drop up to the odd byte
    if (final_byte == '~') {
        const auto scan = TildeScan(FirstParameter(parameters));
        return scan ? Extended(*scan, consumed) : Dropped(consumed);
    }
    if (final_byte == 'Z') return Extended(kScanTab, consumed);  // shift-tab
    const auto scan = LetterFinalScan(final_byte);
    return scan ? Extended(*scan, consumed) : Dropped(consumed);
}

// ESC O byte: cursor keys and F1-F4 in application mode, the keypad.
Decoded DecodeSs3(std::string_view bytes, bool more_may_follow) {
    if (bytes.size() < 3) {
        if (more_may_follow) return NeedMore();
        return Extended(*AltScan('O'), 2);  // nothing followed: it was ALT-O
    }
    const char final_byte = bytes[2];
    if (const auto scan = LetterFinalScan(final_byte)) return Extended(*scan, 3);
    for (const KeypadKey& key : kKeypadKeys) {
        if (key.final_byte == final_byte) return Plain(static_cast<std::uint8_t>(key.ascii), 3);
    }
    return Dropped(3);
}

Decoded DecodeEscape(std::string_view bytes, bool more_may_follow) {
    if (bytes.size() == 1) return more_may_follow ? NeedMore() : Plain(kEscape, 1);
    const auto second = static_cast<std::uint8_t>(bytes[1]);
    if (second == '[') return DecodeCsi(bytes, more_may_follow);
    if (second == 'O') return DecodeSs3(bytes, more_may_follow);
    if (const auto scan = AltScan(second)) return Extended(*scan, 2);
    // ESC before anything else (another ESC, a control, a sign): the ESC key
    // itself, and the next byte counts on its own.
    return Plain(kEscape, 1);
}

}  // namespace

Decoded DecodeKey(std::string_view bytes, bool more_may_follow) {
    if (bytes.empty()) return NeedMore();
    const auto first = static_cast<std::uint8_t>(bytes[0]);
    if (first == kEscape) return DecodeEscape(bytes, more_may_follow);
    // A PC's backspace key gives 8; most terminals send 127 for theirs.
    if (first == kTerminalBackspace) return Plain(8, 1);
    return Plain(first, 1);
}

}  // namespace terminal_keys
