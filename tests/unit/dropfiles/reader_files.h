// Whole files of the line-per-value readers, as a board writes them for a
// remote call, shared by each reader's own tests and the tests over all of
// them. Line n of a file is lines[n - 1].
#pragma once

#include <string>
#include <vector>

namespace droptest {

// CALLINFO.BBS: 31 lines of a remote colour call on COM2 at 2400.
inline std::vector<std::string> CallinfoLines() {
    std::vector<std::string> lines(31, "x");
    lines[0] = "John Smith";
    lines[3] = "100";
    lines[4] = "60";
    lines[5] = "COLOR";
    lines[27] = "REMOTE";
    lines[28] = "COM2";
    lines[30] = "2400";
    return lines;
}

// CHAIN.TXT: 23 lines of a remote call.
inline std::vector<std::string> ChainLines() {
    std::vector<std::string> lines(23, "x");
    lines[1] = "JOHN SMITH";
    lines[10] = "50";
    lines[13] = "1";
    lines[14] = "1";
    lines[15] = "3600.00";
    lines[19] = "19200";
    lines[20] = "2";
    lines[21] = "The Board";
    lines[22] = "ANNA MARIA LEE";
    return lines;
}

// DORINFOn.DEF: twelve lines with the given port, speed and graphics lines.
inline std::vector<std::string> DorinfoLines(const std::string& port, const std::string& speed,
                                             const std::string& graphics = "2") {
    return {"THE BOARD", "SYSOP", "NAME", port, speed, "0", "ann", "lee", "TOWN", graphics, " 20 ", "45"};
}

// INFO.BBS: nine lines of a remote colour call on COM1 at 2400.
inline std::vector<std::string> InfoLines() {
    return {"JOHN SMITH", "2400", "1", "20", "FALSE", "x", "45", "TRUE", "x"};
}

}  // namespace droptest
