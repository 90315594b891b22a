// The HATCH_ variables that are no setting: a misspelt name, a port the PC
// does not have, the prefix alone; every setting the door reads is known,
// and other variables are none of the door's business.
#include "platform/host/known_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(KnownSettings, OnlyHatchVariablesThatAreNoSettingAreUnknown) {
    const char* const environment[] = {
        "HATCH_COM=stdio",     "HATCH_COM1=fd:5",    "HATCH_COM4=/dev/ttyS3", "HATCH_COM5=stdio",
        "HATCH_COMn=stdio",    "HATCH_DROPDIR=/srv", "HATCH_DROP_DIR=/srv",   "HATCH_LOG=/var/log/door.log",
        "HATCH_CONSOLE=none",  "HATCH_CLOCK=12:00:00", "HATCH_HEAP=512K",     "HATCH_VIDEO=vga",
        "HATCH_VOICE=0",       "HATCH_=",            "HATCH_COM10",           "PATH=/usr/bin",
        "MY_HATCH_LOG=x",      nullptr,
    };
    EXPECT_EQ(known_settings::UnknownNames(environment),
              (std::vector<std::string>{"HATCH_COM5", "HATCH_COMn", "HATCH_DROP_DIR", "HATCH_", "HATCH_COM10"}));
}

}  // namespace
