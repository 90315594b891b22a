// Placeholder power switch (replaced by the machine's real start-up).
#include "platform/pc.h"

namespace pc {
void PowerOn(int, const char* const*) {}
void PowerOff() {}
}  // namespace pc
