// Placeholder voice unit (replaced by the real one).
#include "voice/voice.h"

void InitialiseVoiceUnit() {}
void StartVoiceClips(std::int32_t, std::int32_t) {}
void StopVoiceClips() {}
std::uint16_t CallVoiceDriver(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                              std::uint16_t) { return 0; }
