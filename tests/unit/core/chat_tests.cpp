// Chat on the local console: echo in the sysop's colour, backspace, line
// ends, word wrap past column 75 with and without a blank, ESC ending it,
// and the screen before chat drawn again after it.
#include "core/key_watcher.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kit/door_state.h"
#include "sysop_fixture.h"

namespace {

constexpr char kEscape = 27;
constexpr std::uint8_t kSysopAttribute = 0x09;   // light blue on black
constexpr std::uint8_t kBannerAttribute = 0x0C;  // light red on black

// Chat starts at the top of a clear window: an empty line, the banner on
// row 2, and the typing from row 3.
class ChatTest : public SysopConsoleTest {
protected:
    void SetUp() override {
        SysopConsoleTest::SetUp();
        Door.StatusLineEnabled = false;
        crt::GotoXY(1, 1);
    }
    static std::string Padded(std::string_view text) {
        std::string padded(text.substr(0, 80));
        padded.append(80 - padded.size(), ' ');
        return padded;
    }
};

TEST_F(ChatTest, EchoesInTheSysopsColourUntilEscape) {
    PushTyped(std::string("hi\rthere") + kEscape);
    ChatMode();
    EXPECT_EQ(RowText(2, 1, 29), "Chat mode enabled. ESC exits.");
    EXPECT_EQ(AttributeAt(1, 2), kBannerAttribute);
    EXPECT_EQ(RowText(3, 1, 3), "hi ");
    EXPECT_EQ(RowText(4, 1, 6), std::string("there") + kEscape);  // the ESC is echoed too
    EXPECT_EQ(AttributeAt(1, 3), kSysopAttribute);
    EXPECT_EQ(AttributeAt(5, 4), kSysopAttribute);
    EXPECT_EQ(Door.LocalForeground, Door.DefaultForeground);
    EXPECT_FALSE(bios::KeyWaiting());
}

TEST_F(ChatTest, BackspaceErasesTheCharacterBeforeTheCursor) {
    PushTyped(std::string("abc\bd") + kEscape);
    ChatMode();
    EXPECT_EQ(RowText(3, 1, 4), std::string("abd") + kEscape);
}

struct WrapCase {
    const char* name;
    std::string typed;
    std::vector<std::string> rows;  // from row 3; the ESC ends the last one
};

class ChatWrapTest : public ChatTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(ChatWrapTest, BreaksTheLinePastColumnSeventyFive) {
    const WrapCase& c = GetParam();
    PushTyped(c.typed + kEscape);
    ChatMode();
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const bool last = i + 1 == c.rows.size();
        EXPECT_EQ(RowText(static_cast<int>(3 + i)), Padded(last ? c.rows[i] + kEscape : c.rows[i])) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Wrap, ChatWrapTest,
    ::testing::Values(
        // No blank on the line: 75 characters stay, the word goes on below.
        WrapCase{"NoBlank", std::string(80, 'a'), {std::string(75, 'a'), std::string(5, 'a')}},
        // The word begun after the blank is erased and written again below.
        WrapCase{"AfterBlank", "hello " + std::string(70, 'b'), {"hello", std::string(70, 'b')}},
        // A backspace inside the word shortens the word that is moved.
        WrapCase{"BackspaceInWord", "hello " + std::string(10, 'b') + "X\b" + std::string(59, 'b'),
                 {"hello", std::string(69, 'b')}},
        // The moved word runs past the new line's end: that line has no
        // blank, so it breaks there and nothing is moved again.
        WrapCase{"WordPastASecondWrap", "hello " + std::string(140, 'b'),
                 {"hello", std::string(75, 'b'), std::string(65, 'b')}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST_F(ChatTest, RestoresTheScreenAndCursorAfterChat) {
    Door.ChatRestoresScreen = true;
    crt::GotoXY(1, 4);
    crt::TextColor(14);
    crt::Write("BEFORE CHAT");
    crt::TextColor(7);
    crt::GotoXY(1, 24);
    crt::Write(std::string(79, '#'));  // the 80th would scroll the window
    crt::GotoXY(7, 10);
    PushTyped(std::string("typed in chat") + kEscape);
    ChatMode();
    EXPECT_FALSE(ScreenContains("typed in chat"));
    EXPECT_FALSE(ScreenContains("Chat mode enabled."));
    EXPECT_EQ(RowText(4, 1, 11), "BEFORE CHAT");
    EXPECT_EQ(AttributeAt(1, 4), 0x0E);
    EXPECT_EQ(RowText(24, 1, 79), std::string(79, '#'));
    // Chat's opening line end came before the position was taken.
    EXPECT_EQ(crt::WhereX(), 1);
    EXPECT_EQ(crt::WhereY(), 11);
}

}  // namespace
