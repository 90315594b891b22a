// The status line on the last local row, and the door's clock and time limit.
#pragma once

#include <cstdint>

struct Elapsed {
    std::uint16_t hours = 0;
    std::uint16_t minutes = 0;
    std::uint16_t seconds = 0;
};
Elapsed ElapsedTime(std::int32_t hour, std::int32_t minute, std::int32_t second,
                    std::int32_t start_hour, std::int32_t start_minute, std::int32_t start_second);
std::int16_t MinutesLeft();
void UpdateStatusLine();
