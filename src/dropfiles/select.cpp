// The drop-file selection: the BBS type chosen in the configuration names the
// one reader to run, and the time the drop file gives is then held to the
// configured most.
#include <cstdint>

#include "dropfiles/bbs_types.h"
#include "dropfiles/drop_files.h"
#include "kit/door_state.h"

namespace {

// Compared in 32 bits: a negative limit is below any cap and stays as it is.
void CapTimeLimit() {
    if (static_cast<std::int32_t>(Door.TimeLimit) > static_cast<std::int32_t>(Door.MaxTime)) {
        Door.TimeLimit = static_cast<std::int16_t>(Door.MaxTime);
    }
}

}  // namespace

void ReadDropFile() {
    const BbsType& type = FindBbsTypeByKind(Door.BbsType);
    if (type.reader != nullptr) type.reader();
    CapTimeLimit();
}
