// The terminal key decoder: what every key the sysop uses turns into, in the
// forms terminals send them.
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An ascii of 0 marks a key known only by its scan code, such as an arrow or an ALT letter. The
// consumed count tells the caller how many bytes to remove before decoding again.
struct KeyCase {
    std::string bytes;
    std::uint8_t ascii;
    std::uint8_t scan;
    std::size_t consumed;
};

// The messages skip the first byte, which keeps a raw ESC out of the test log. Since substr(1)
// throws on an empty string, bytes must hold at least one character; empty input is checked by
// calling DecodeKey directly.
void ExpectDecodes(const KeyCase& c, bool more_may_follow) {
    const terminal_keys::Decoded decoded = terminal_keys::DecodeKey(c.bytes, more_may_follow);
    EXPECT_FALSE(decoded.dropped) << c.bytes.substr(1);
    EXPECT_EQ(decoded.key.ascii, c.ascii) << c.bytes.substr(1);
    EXPECT_EQ(decoded.key.scan, c.scan) << c.bytes.substr(1);
    EXPECT_EQ(decoded.consumed, c.consumed) << c.bytes.substr(1);
}

TEST(TerminalKeys, SysopKeys) {
    const KeyCase cases[] = {
        {"\033c", 0, 46, 2},   {"\033C", 0, 46, 2},   {"\033d", 0, 32, 2},  {"\033f", 0, 33, 2},
        {"\033h", 0, 35, 2},   {"\033i", 0, 23, 2},   {"\033[A", 0, 72, 3}, {"\033[B", 0, 80, 3},
        {"\033OA", 0, 72, 3},  {"\033OB", 0, 80, 3},
    };
    // Passing true shows that a complete sequence decodes at once, even though more input could
    // still arrive.
    for (const KeyCase& c : cases) ExpectDecodes(c, true);
}

TEST(TerminalKeys, AltLettersFollowTheQwertyRows) {
    const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
    // Paired with letters by index. The codes run on within a keyboard row and jump between rows:
    // q to p are 16 to 25, a to l are 30 to 38, z to m are 44 to 50.
    const std::uint8_t scans[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                                  33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        // The letters must be lower case here, because ESC with a capital O also starts sequences
        // such as ESC O A and would wait for more.
        ExpectDecodes({std::string("\033") + letters[i], 0, scans[i], 2}, true);
    }
}

TEST(TerminalKeys, CursorBlockAndFunctionKeys) {
    // Terminals differ in how they send the same key, so several spellings share a scan code: Home
    // is 71 as ESC [H, ESC OH or ESC [1~. A modifier after the semicolon is consumed but ignored,
    // so ESC [1;5A is plain cursor up, 72, with all 6 bytes taken.
    const KeyCase cases[] = {
        {"\033[C", 0, 77, 3},    {"\033[D", 0, 75, 3},    {"\033OC", 0, 77, 3},    {"\033OD", 0, 75, 3},
        {"\033[H", 0, 71, 3},    {"\033[F", 0, 79, 3},    {"\033OH", 0, 71, 3},    {"\033OF", 0, 79, 3},
        {"\033[1~", 0, 71, 4},   {"\033[2~", 0, 82, 4},   {"\033[3~", 0, 83, 4},   {"\033[4~", 0, 79, 4},
        {"\033[5~", 0, 73, 4},   {"\033[6~", 0, 81, 4},   {"\033OP", 0, 59, 3},    {"\033OS", 0, 62, 3},
        {"\033[11~", 0, 59, 5},  {"\033[15~", 0, 63, 5},  {"\033[17~", 0, 64, 5},  {"\033[21~", 0, 68, 5},
        {"\033[[A", 0, 59, 4},   {"\033[1;5A", 0, 72, 6}, {"\033[15;2~", 0, 63, 7},
    };
    for (const KeyCase& c : cases) ExpectDecodes(c, true);
}

TEST(TerminalKeys, PlainBytes) {
    const KeyCase cases[] = {
        {"a", 'a', 30, 1}, {"Z", 'Z', 44, 1}, {"5", '5', 6, 1}, {"\r", 13, 28, 1}, {"\x7f", 8, 14, 1},
        {"\b", 8, 14, 1},  {"\t", 9, 15, 1},  {"~", '~', 0, 1}, {"\xe4", 0xE4, 0, 1},
    };
    for (const KeyCase& c : cases) ExpectDecodes(c, false);
}

TEST(TerminalKeys, OnlyTheFirstKeyIsTaken) {
    // Only 3 of the 6 bytes are consumed; abc stays for later calls.
    ExpectDecodes({"\033[Aabc", 0, 72, 3}, true);
    ExpectDecodes({"xy", 'x', 45, 1}, true);
}

TEST(TerminalKeys, LoneEscapeWaitsWhileMoreMayFollow) {
    // Consuming 0 bytes means no decision yet: the caller keeps the bytes and tries again with
    // more. Once nothing may follow, the same lone ESC becomes the Escape key.
    EXPECT_EQ(terminal_keys::DecodeKey("\033", true).consumed, 0u);
    EXPECT_EQ(terminal_keys::DecodeKey("\033[", true).consumed, 0u);
    EXPECT_EQ(terminal_keys::DecodeKey("\033[1", true).consumed, 0u);
    EXPECT_EQ(terminal_keys::DecodeKey("\033O", true).consumed, 0u);
    EXPECT_EQ(terminal_keys::DecodeKey("", false).consumed, 0u);
    ExpectDecodes({"\033", 27, 1, 1}, false);
}

TEST(TerminalKeys, EscapeBeforeANonLetterIsTheEscapeKey) {
    // Just the first ESC is taken, since the second may begin a sequence of its own.
    ExpectDecodes({"\033\033", 27, 1, 1}, true);
    ExpectDecodes({"\033!", 27, 1, 1}, true);
    ExpectDecodes({"\033O", 0, 24, 2}, false);  // ESC O with nothing after: ALT-O
}

TEST(TerminalKeys, UnknownSequencesAreDropped) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"\033[99~", 5}, {"\033[?1;2c", 7}, {"\033OZ", 3}, {"\033[I", 3}, {"\033[12", 4},
    };
    for (const auto& [bytes, consumed] : cases) {
        // The unfinished ESC [12 is dropped only when nothing may follow; with true it would be
        // held back, like ESC [1 above. Dropping takes the whole sequence, so its tail is not
        // typed as ordinary keys.
        const terminal_keys::Decoded decoded = terminal_keys::DecodeKey(bytes, bytes == "\033[12" ? false : true);
        EXPECT_TRUE(decoded.dropped) << bytes.substr(1);
        EXPECT_EQ(decoded.consumed, consumed) << bytes.substr(1);
    }
}

}  // namespace
