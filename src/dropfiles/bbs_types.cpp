// The table of BBS types.
#include "dropfiles/bbs_types.h"

#include <array>

#include "dropfiles/drop_files.h"

namespace {

constexpr std::array<BbsType, 9> kBbsTypes{{
    {"", BbsKind::NoDropFile, "none", nullptr},
    {"EDIT", BbsKind::Edit, "EDIT", ReadEditParameters},
    {"PCB14", BbsKind::Pcboard14, "PCB14", ReadPcboard14},
    {"PCB12", BbsKind::Pcboard12, "PCB12", ReadPcboard12},
    {"WWIV", BbsKind::Wwiv, "WWIV", ReadChainTxt},
    {"QUICK", BbsKind::Dorinfo, "QUICK/RBBS", ReadDorinfo},
    {"RBBS", BbsKind::Dorinfo, "QUICK/RBBS", ReadDorinfo},
    {"PHOENIX", BbsKind::Phoenix, "PHOENIX", ReadInfoBbs},
    {"WILDCAT", BbsKind::Wildcat, "WILDCAT", ReadCallinfoBbs},
}};

}  // namespace

std::span<const BbsType> BbsTypes() { return kBbsTypes; }

const BbsType* FindBbsTypeByWord(std::string_view configuration_word) {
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
    return kBbsTypes[0];
}
