// Voice clips: the clip index, the sound card's voice driver loaded into the
// heap and entered by a far call, the clip buffers, the driver's end at exit.
#pragma once

#include <cstdint>

void InitialiseVoiceUnit();  // program start: joins the exit chain
void StartVoiceClips(std::int32_t keep_free, std::int32_t budget);
void StopVoiceClips();
std::uint16_t CallVoiceDriver(std::uint16_t function, std::uint16_t ax, std::uint16_t cx,
                              std::uint16_t dx, std::uint16_t di, std::uint16_t es);
