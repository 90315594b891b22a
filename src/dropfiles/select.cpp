// Placeholder selection: no reader yet; only the cap at MaxTime.
#include "core/door_state.h"
#include "dropfiles/drop_files.h"

void ReadDropFile() {
    if (Door.TimeLimit > static_cast<std::int32_t>(Door.MaxTime)) Door.TimeLimit = static_cast<std::int16_t>(Door.MaxTime);
}
