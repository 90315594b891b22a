// The caller's coding: the door's bytes as a CP437 and a UTF-8 terminal get
// them, and the caller's bytes as the door takes them, whole or in pieces.
#include "platform/host/caller_coding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using caller_coding::Charset;
using Bytes = std::vector<std::uint8_t>;

Bytes Encoded(Charset charset, const Bytes& door_bytes) {
    Bytes out;
    for (const std::uint8_t byte : door_bytes) caller_coding::Encode(charset, byte, out);
    return out;
}

TEST(CallerCoding, DoorBytesAsEachTerminalGetsThem) {
    const struct {
        Charset charset;
        Bytes door;
        Bytes caller;
    } cases[] = {
        {Charset::Cp437, {'A', 0x0C, 0x82, 0xDB, 0xFF}, {'A', 0x0C, 0x82, 0xDB, 0xFF}},
        // ASCII and control bytes stay; escape sequences are ASCII.
        {Charset::Utf8, {'A', 0x1B, '[', 'm', 0x07, 0x08, 0x0D, 0x0A, 0x7F}, {'A', 0x1B, '[', 'm', 7, 8, 13, 10, 0x7F}},
        // 82h e acute (2 bytes), DBh full block (3 bytes), FFh no-break space.
        {Charset::Utf8, {0x82, 0xDB, 0xFF}, {0xC3, 0xA9, 0xE2, 0x96, 0x88, 0xC2, 0xA0}},
        {Charset::Utf8, {0x0C}, {0x0C, 0x1B, '[', '2', 'J', 0x1B, '[', 'H'}},
    };
    for (const auto& c : cases) EXPECT_EQ(Encoded(c.charset, c.door), c.caller);
}

struct InputCase {
    const char* label;
    Charset charset;
    std::string caller;
    std::string door;
};

// Fed whole, then one byte at a time: a read may end anywhere.
TEST(CallerCoding, CallerBytesAsTheDoorTakesThem) {
    using namespace std::string_literals;
    const InputCase cases[] = {
        {"an LF straight after a CR is dropped", Charset::Cp437, "A\r\nB\n\r\r\nC"s, "A\rB\n\r\rC"s},
        {"CR NUL and a lone LF stay", Charset::Cp437, "\r\0\n"s, "\r\0\n"s},
        {"CP437 bytes pass a CP437 line", Charset::Cp437, "\x82\xDB"s, "\x82\xDB"s},
        {"UTF-8 folds back to CP437", Charset::Utf8, "\xC3\xA9\xE2\x96\x88\xC2\xA0"s, "\x82\xDB\xFF"s},
        {"UTF-8 keeps the CR LF rule", Charset::Utf8, "x\r\n"s, "x\r"s},
        {"no CP437 form: dropped", Charset::Utf8, "a\xE2\x98\x83" "b\xF0\x9F\x98\x80" "c"s, "abc"s},
        {"lower-half glyphs are not control bytes", Charset::Utf8, "\xE2\x98\xBA!"s, "!"s},
        {"overlong, surrogate and out of range", Charset::Utf8, "\xC1\x81\xE0\x82\xA9\xED\xA0\x80\xF4\x90\x80\x80z"s,
         "z"s},
        {"stray and cut sequences give way to what follows", Charset::Utf8, "\x80\xA9\xC3\xC3\xA9\xE2\x96q\xFE\xFF"s,
         "\x82q"s},
    };
    for (const InputCase& c : cases) {
        caller_coding::InputDecoder whole;
        whole.SetCharset(c.charset);
        Bytes out;
        whole.Feed(reinterpret_cast<const std::uint8_t*>(c.caller.data()), c.caller.size(), out);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.door) << c.label;

        caller_coding::InputDecoder pieces;
        pieces.SetCharset(c.charset);
        Bytes piecewise;
        for (const char byte : c.caller) {
            const auto value = static_cast<std::uint8_t>(byte);
            pieces.Feed(&value, 1, piecewise);
        }
        EXPECT_EQ(piecewise, out) << c.label;
    }
}

}  // namespace
