// BbsKind: the family of board the door runs under, as the configuration's
// BBSTYPE chooses it. The numbers are the codes the door has always stored
// (the log shows them); QUICK and RBBS write the same drop file and share one.
#pragma once

#include <cstdint>

enum class BbsKind : std::uint8_t {
    NoDropFile = 1,
    Pcboard12 = 4,
    Wwiv = 5,
    Dorinfo = 7,
    Phoenix = 8,
    Wildcat = 9,
    Pcboard14 = 10,
    Edit = 11,
    Door32 = 12,
    DoorSys = 13,
};
