// The BBS types the door knows, in one table: the configuration word that
// chooses each, the kind it stores, the name the door log gives it, the
// drop-file reader it runs, and what the sysop is told when its drop file
// makes a call local although a caller's line is wired (by how the board
// hands the caller over). A new drop-file type
// is one row here, one value of BbsKind and its reader's own file.
#pragma once

#include <span>
#include <string_view>

#include "kit/bbs_kind.h"

struct BbsType {
    std::string_view configuration_word;  // upper case; empty: not a BBSTYPE value
    BbsKind kind = BbsKind::NoDropFile;
    std::string_view log_name;
    void (*reader)() = nullptr;  // nullptr: no drop file is read
    // The drop file's field that makes a call local, and what serves a
    // board that reports its calls so: one that hands its caller over on a
    // socket, and one that hands it over on standard input and output (or
    // a device), where a drop file naming the port serves.
    std::string_view local_field;
    std::string_view socket_advice;
    std::string_view stream_advice;
};

std::span<const BbsType> BbsTypes();
// nullptr when no BBSTYPE value is this word.
const BbsType* FindBbsTypeByWord(std::string_view configuration_word);
// Every kind has a row.
const BbsType& FindBbsTypeByKind(BbsKind kind);
