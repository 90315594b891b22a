// A HATCH_ variable set or cleared after start: the machine takes its
// settings once, at power-on, so each change has them read again, as a
// door started with the new environment would have them.
#pragma once

#include <stdlib.h>

#include "platform/host/settings.h"

namespace testsupport {

inline int SetSetting(const char* name, const char* value) {
    const int result = setenv(name, value, 1);
    settings::Read();
    return result;
}

inline void ClearSetting(const char* name) {
    unsetenv(name);
    settings::Read();
}

}  // namespace testsupport
