// CommMode: which way the door reaches its serial port. The configuration
// stores the choice in DoorState and the serial front end runs on it, so the
// type sits below both.
#pragma once

#include <cstdint>

enum class CommMode : std::uint8_t { Fossil = 0, Internal = 1 };
