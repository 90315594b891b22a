// The telnet decoder: what the caller's client sends, and what reaches the
// door and what goes back as answers.
#include "platform/host/telnet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;

// One decoder run: data is what must reach the door, replies what must go back to the client. Both
// are compared whole, so an empty list means that nothing at all may come out.
struct DecoderCase {
    const char* name;
    Bytes input;
    Bytes data;
    Bytes replies;
};

const DecoderCase kCases[] = {
    {"plain bytes", {'a', 'b', 1, 127}, {'a', 'b', 1, 127}, {}},
    {"IAC IAC is 255", {'x', IAC, IAC, 'y'}, {'x', 255, 'y'}, {}},
    {"CR NUL is CR", {13, 0, 'a'}, {13, 'a'}, {}},
    {"CR LF is CR", {13, 10, 'a'}, {13, 'a'}, {}},
    {"lone CR stays", {13, 'a'}, {13, 'a'}, {}},
    {"CR CR LF", {13, 13, 10}, {13, 13}, {}},
    {"LF alone stays", {10}, {10}, {}},
    {"confirmations of our offers", {IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3}, {}, {}},
    {"unknown DO refused", {IAC, DO, 24, 'k'}, {'k'}, {IAC, WONT, 24}},
    {"unknown WILL refused", {IAC, WILL, 31}, {}, {IAC, DONT, 31}},
    {"DONT ECHO given up once", {IAC, DONT, 1, IAC, DONT, 1}, {}, {IAC, WONT, 1}},
    {"WONT SGA given up once", {IAC, WONT, 3, IAC, WONT, 3}, {}, {IAC, DONT, 3}},
    {"DONT of an option never on", {IAC, DONT, 24}, {}, {}},
    {"DO BINARY agreed", {IAC, DO, 0}, {}, {IAC, WILL, 0}},
    {"WILL BINARY agreed", {IAC, WILL, 0}, {}, {IAC, DO, 0}},
    {"BINARY both ways, each offered twice",
     {IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 0, IAC, DO, 0},
     {},
     {IAC, DO, 0, IAC, WILL, 0}},
    {"BINARY given up after it was agreed",
     {IAC, DO, 0, IAC, WILL, 0, IAC, DONT, 0, IAC, WONT, 0},
     {},
     {IAC, WILL, 0, IAC, DO, 0, IAC, WONT, 0, IAC, DONT, 0}},
    {"BINARY refused while it is off is no news", {IAC, DONT, 0, IAC, WONT, 0}, {}, {}},
    {"Enter is one CR in binary mode too", {IAC, WILL, 0, 13, 0, 13, 10, 'a'}, {13, 13, 'a'}, {IAC, DO, 0}},
    {"subnegotiation removed", {'a', IAC, SB, 24, 0, 'V', 'T', IAC, SE, 'b'}, {'a', 'b'}, {}},
    {"IAC IAC inside subnegotiation", {IAC, SB, 31, IAC, IAC, 1, IAC, SE, 'z'}, {'z'}, {}},
    {"NOP and GA dropped", {IAC, 241, 'a', IAC, 249}, {'a'}, {}},
    {"CR then IAC IAC", {13, IAC, IAC}, {13, 255}, {}},
};

TEST(TelnetDecoder, Table) {
    for (const DecoderCase& c : kCases) {
        // The decoder remembers option states and half-read sequences between calls, so each case
        // needs a fresh one.
        telnet::Decoder decoder;
        Bytes data, replies;
        decoder.Feed(c.input.data(), c.input.size(), data, replies);
        EXPECT_EQ(data, c.data) << c.name;
        EXPECT_EQ(replies, c.replies) << c.name;
    }
}

TEST(TelnetDecoder, SequencesSplitAcrossReadsDecodeTheSame) {
    const Bytes input = {'a', IAC, SB, 24, 'x', IAC, SE, 13, 0, IAC, IAC, IAC, DO, 24};
    telnet::Decoder decoder;
    Bytes data, replies;
    // Single-byte feeds put a read boundary inside every sequence: the subnegotiation vanishes, 13
    // 0 gives 13, IAC IAC gives 255, and DO 24 is answered only once its last byte is in.
    for (std::uint8_t byte : input) decoder.Feed(&byte, 1, data, replies);
    EXPECT_EQ(data, (Bytes{'a', 13, 255}));
    EXPECT_EQ(replies, (Bytes{IAC, WONT, 24}));
}

TEST(Telnet, OpeningPutsTheClientInCharacterMode) {
    EXPECT_EQ(telnet::OpeningNegotiation(), (Bytes{IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 3}));
}

TEST(Telnet, EscapeDoublesOnlyIac) {
    Bytes out;
    // Escape appends to out, and it adds no NUL after the CR.
    for (std::uint8_t byte : {std::uint8_t{'a'}, std::uint8_t{255}, std::uint8_t{13}}) telnet::Escape(byte, out);
    EXPECT_EQ(out, (Bytes{'a', 255, 255, 13}));
}

}  // namespace
