// The drop-file selection: the BBS type chosen in the configuration names the
// one reader to run, and the time the drop file gives is then held to the
// configured most.
#include <cstdint>

#include "core/door_state.h"
#include "dropfiles/drop_files.h"

namespace {

// BbsType codes as the configuration reader stores them.
enum class BbsKind : std::uint8_t {
    NoDropFile = 1,
    Pcboard12 = 4,
    Wwiv = 5,
    Dorinfo = 7,  // QUICK and RBBS
    Phoenix = 8,
    Wildcat = 9,
    Pcboard14 = 10,
    Edit = 11,
};

void RunReaderFor(std::uint8_t bbs_type) {
    switch (static_cast<BbsKind>(bbs_type)) {
        case BbsKind::Edit: ReadEditParameters(); break;
        case BbsKind::Pcboard14: ReadPcboard14(); break;
        case BbsKind::Pcboard12: ReadPcboard12(); break;
        case BbsKind::Wwiv: ReadChainTxt(); break;
        case BbsKind::Dorinfo: ReadDorinfo(); break;
        case BbsKind::Phoenix: ReadInfoBbs(); break;
        case BbsKind::Wildcat: ReadCallinfoBbs(); break;
        case BbsKind::NoDropFile: break;
    }
}

// Compared in 32 bits: a negative limit is below any cap and stays as it is.
void CapTimeLimit() {
    if (static_cast<std::int32_t>(Door.TimeLimit) > static_cast<std::int32_t>(Door.MaxTime)) {
        Door.TimeLimit = static_cast<std::int16_t>(Door.MaxTime);
    }
}

}  // namespace

void ReadDropFile() {
    RunReaderFor(Door.BbsType);
    CapTimeLimit();
}
