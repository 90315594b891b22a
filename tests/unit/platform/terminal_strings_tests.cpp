// The console terminal's cursor moves: written directly where the entry's
// string is ECMA-48's CUP, expanded from the entry where it is anything else,
// the same bytes either way.
#include "platform/terminal/terminal_strings.h"

#include <gtest/gtest.h>

#include <string>

#include "unit/support/terminal_type.h"

namespace {

class TerminalStringsTest : public ::testing::Test {
protected:
    void Load(const char* terminal_type) {
        terminal_strings::Strings strings;
        std::string problem;
        ASSERT_TRUE(term_.Load(terminal_type, strings, problem)) << terminal_type << ": " << problem;
    }
    testsupport::TerminalTypeScope term_;
};

TEST_F(TerminalStringsTest, CursorMovesAreTheEntrysOwnBytes) {
    struct Case {
        const char* terminal_type;
        int row;
        int column;
        std::string bytes;
    };
    const Case cases[] = {
        {"xterm-256color", 0, 0, "\x1b[1;1H"},
        {"xterm-256color", 4, 10, "\x1b[5;11H"},
        {"xterm-256color", 49, 131, "\x1b[50;132H"},
        {"vt100", 23, 79, "\x1b[24;80H"},  // its padding is no text
        {"vt52", 4, 10, "\x1bY$*"},        // row and column as characters from a blank on
        {"vt52", 0, 0, "\x1bY  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.terminal_type) + " " + std::to_string(c.row) + "," + std::to_string(c.column));
        Load(c.terminal_type);
        EXPECT_EQ(terminal_strings::CursorAddress(c.row, c.column), c.bytes);
    }
}

}  // namespace
