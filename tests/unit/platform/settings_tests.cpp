// The settings' snapshot: what the environment said when the settings were
// read, until they are read again; the variables a row stands for; the drop
// directory found in any letter case as DOS finds it, the machine's own
// settings only as spelt.
#include "platform/host/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/rtl/dos.h"

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    static void Clear() {
        for (const char* name : {"HATCH_HEAP", "HATCH_heap", "HATCH_DROPDIR", "hatch_dropdir", "hatch_dropdirs"}) {
            unsetenv(name);
        }
        settings::Read();
    }
};

TEST_F(SettingsTest, AnswersWhatTheEnvironmentSaidWhenRead) {
    setenv("HATCH_HEAP", "64K", 1);
    EXPECT_EQ(settings::Value("HATCH_HEAP"), nullptr);  // not read yet
    settings::Read();
    ASSERT_NE(settings::Value("HATCH_HEAP"), nullptr);
    EXPECT_STREQ(settings::Value("HATCH_HEAP"), "64K");
    setenv("HATCH_HEAP", "", 1);
    EXPECT_STREQ(settings::Value("HATCH_HEAP"), "64K");
    settings::Read();
    EXPECT_STREQ(settings::Value("HATCH_HEAP"), "");  // set, and empty
}

TEST_F(SettingsTest, TheDropDirectoryIsFoundInAnyCaseTheMachinesSettingsOnlyAsSpelt) {
    setenv("hatch_dropdirs", "a longer name", 1);
    setenv("hatch_dropdir", "node7", 1);
    setenv("HATCH_heap", "64K", 1);
    settings::Read();
    EXPECT_STREQ(settings::Value("HATCH_DROPDIR"), "node7");
    EXPECT_EQ(dos::GetEnv("HATCH_DROPDIR"), "node7");
    EXPECT_EQ(settings::Value("HATCH_HEAP"), nullptr);
}

TEST(SettingsTableTest, ANumberedRowStandsForEachPortOfThePc) {
    EXPECT_EQ(settings::Variables(settings::Row("HATCH_COMn")),
              (std::vector<std::string>{"HATCH_COM1", "HATCH_COM2", "HATCH_COM3", "HATCH_COM4"}));
    EXPECT_EQ(settings::Variables(settings::Row("HATCH_COM")), std::vector<std::string>{"HATCH_COM"});
    for (const char* variable : {"HATCH_COM1", "HATCH_COM4", "HATCH_COM", "HATCH_LOG"}) {
        EXPECT_TRUE(settings::IsVariable(variable)) << variable;
    }
    for (const char* variable : {"HATCH_COM0", "HATCH_COM5", "HATCH_COMn", "HATCH_COM10", "HATCH_log", "TERM"}) {
        EXPECT_FALSE(settings::IsVariable(variable)) << variable;
    }
}

}  // namespace
