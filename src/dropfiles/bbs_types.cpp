// The table of BBS types.
#include "dropfiles/bbs_types.h"

#include <array>

#include "dropfiles/drop_files.h"

namespace {

// Boards that hand over a socket write DOOR32.SYS; DORINFO and DOOR.SYS name
// the port of nearly every call that is not at the console. A caller on
// standard input and output is on no socket a DOOR32.SYS could hand over:
// there a file that names the port serves.
constexpr std::string_view kUseAPortFile = "use BBSTYPE DOOR32, DOORSYS or QUICK";
constexpr std::string_view kUseAPortFileOnAStream = "use BBSTYPE DOORSYS, WWIV or QUICK";
constexpr std::string_view kDorinfoFields = "DORINFOn.DEF line 4 (COM0) or 5 (0 BAUD, LOCAL)";

constexpr std::array<BbsType, 11> kBbsTypes{{
    {"", BbsKind::NoDropFile, "none", nullptr, "", "", ""},
    {"EDIT", BbsKind::Edit, "EDIT", ReadEditParameters, "parameter 1 (port 0, or no number)", kUseAPortFile,
     kUseAPortFileOnAStream},
    {"PCB14", BbsKind::Pcboard14, "PCB14", ReadPcboard14,
     "PCBOARD.SYS's connect speed (a word such as Telne) or port 0", kUseAPortFile, kUseAPortFileOnAStream},
    {"PCB12", BbsKind::Pcboard12, "PCB12", ReadPcboard12, "PCBOARD.SYS's speed letter L", kUseAPortFile,
     kUseAPortFileOnAStream},
    {"WWIV", BbsKind::Wwiv, "WWIV", ReadChainTxt, "CHAIN.TXT line 15 (0)", "use BBSTYPE DOOR32 or DOORSYS",
     "use BBSTYPE DOORSYS or QUICK"},
    {"QUICK", BbsKind::Dorinfo, "QUICK/RBBS", ReadDorinfo, kDorinfoFields, "use BBSTYPE DOOR32 or DOORSYS",
     "use BBSTYPE DOORSYS or WWIV"},
    {"RBBS", BbsKind::Dorinfo, "QUICK/RBBS", ReadDorinfo, kDorinfoFields, "use BBSTYPE DOOR32 or DOORSYS",
     "use BBSTYPE DOORSYS or WWIV"},
    {"PHOENIX", BbsKind::Phoenix, "PHOENIX", ReadInfoBbs, "INFO.BBS line 5 (TRUE)", kUseAPortFile,
     kUseAPortFileOnAStream},
    {"WILDCAT", BbsKind::Wildcat, "WILDCAT", ReadCallinfoBbs, "CALLINFO.BBS line 28 (not REMOTE)", kUseAPortFile,
     kUseAPortFileOnAStream},
    {"DOOR32", BbsKind::Door32, "DOOR32", ReadDoor32Sys, "DOOR32.SYS line 1 (comm type 0)",
     "use the board's socket door setting (comm type 2)",
     "use the board's DOOR.SYS or CHAIN.TXT (BBSTYPE DOORSYS or WWIV)"},
    {"DOORSYS", BbsKind::DoorSys, "DOORSYS", ReadDoorSys, "DOOR.SYS line 1 (COM0:)", "use BBSTYPE DOOR32",
     "use BBSTYPE WWIV or QUICK"},
}};

}  // namespace

std::span<const BbsType> BbsTypes() { return kBbsTypes; }

// The comparison is exact: "QUICK" finds its row, "quick" gives nullptr, so the caller must pass
// upper case.
const BbsType* FindBbsTypeByWord(std::string_view configuration_word) {
    // Without this test an empty word would match row 0 and return a row instead of nullptr.
    if (configuration_word.empty()) return nullptr;
    for (const BbsType& type : kBbsTypes) {
        if (type.configuration_word == configuration_word) return &type;
    }
    return nullptr;
}

const BbsType& FindBbsTypeByKind(BbsKind kind) {
    for (const BbsType& type : kBbsTypes) {
        if (type.kind == kind) return type;
    }
    // Reached only by a value that no row carries; the row returned has a null reader.
    return kBbsTypes[0];
}
