// The configuration file gifspect.ctl.
#pragma once

#include <string_view>

void ReadConfiguration(std::string_view file_name);
