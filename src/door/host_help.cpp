// The texts of "--help" and "--version". They say in brief what the manual
// page says in full; every form they show is one the program takes.
#include "door/host_help.h"

#include "core/version.h"
#include "platform/pc.h"

// Builds the two texts the program prints about itself, each returned as a fresh string from fixed
// literals and constants. main hands both functions to pc::AnswerHostQuestions before pc::PowerOn
// and InitialiseDoorUnits run, so neither may rely on door state or the runtime. The help text
// repeats by hand facts that live elsewhere, such as exit codes 0, 1 and 2 passed to runtime::Halt
// in the lookup code and its limit of three characters for an ending answer, so a change there has
// to be made here too.
std::string HelpText() {
    // The compiler joins neighbouring literals into one, which leaves a single run-time join
    // around the start-failure exit code. That number comes from the constant and so follows any
    // change to it. Two blanks before it and three after bring a two-digit code's text to the same
    // column as the one-digit rows: 2 + 2 + 3 = 7, like 2 + 1 + 4.
    return "Usage: gifspect DIRLIST FIRST.GIF\n"
           "       gifspect /S | /L | /M FIRST.GIF\n"
           "       gifspect ? FIRST.GIF\n"
           "       gifspect --help | --version\n"
           "\n"
           "A BBS door that looks up GIF87a picture headers for a caller: one row per\n"
           "picture (name, colours, width, height, bytes), then the next name, searched\n"
           "in the current directory and along DIRLIST (directories separated by \";\").\n"
           "An answer of three characters or fewer ends it.\n"
           "\n"
           "Switches, in the first parameter:\n"
           "  ? or /?   the door core's command-line help\n"
           "  /L        local mode: the caller's name is asked on the console\n"
           "  /S        sysop fast logon: local mode as the sysop of gifspect.ctl\n"
           "  /M        maintenance mode (also /LIST, /SCAN, /DUMP, /HELP and others)\n"
           "\n"
           "Configuration: gifspect.ctl in the current directory, a key and up to two\n"
           "values a line. BBSTYPE names the drop file: EDIT, PCB14, PCB12, WWIV, QUICK,\n"
           "RBBS, PHOENIX, WILDCAT, DOOR32, DOORSYS; the other keys are COMPORT,\n"
           "FORCECOM, INTERNAL, MAXTIME, SYSOPFIRST, SYSOPLAST, BBSNAME, STATUS, STARFORE,\n"
           "STATBACK, FOREGROUND, BACKGROUND, REMAPFORE, REMAPBACK, COLOR, MONO, QUIET,\n"
           "FILTERALLOW, COLOR1, 43LINE, SOUNDBLASTER, SBINT, SBADDR.\n"
           "\n"
           "Environment:\n"
           "  HATCH_COM1..HATCH_COM4  a serial port's line: stdio, fd:N, tcp:HOST:PORT,\n"
           "                          listen:[ADDR:]PORT or a tty device path, options\n"
           "                          after commas (,telnet ,negotiate ,utf8 ,setspeed;\n"
           "                          see gifspect(1))\n"
           "  HATCH_COM      the same, for whichever port the drop file names\n"
           "  HATCH_DROPDIR  the directory the drop file is read from\n"
           "  HATCH_CONSOLE  the sysop's console: a terminal device, or none\n"
           "  HATCH_VIDEO    vga (default), vga-mono, ega, ega-mono, cga, mda\n"
           "  HATCH_HEAP     the door's heap in bytes, or with K or M (512K; at most 960K)\n"
           "  HATCH_CLOCK    HH:MM:SS starts the door's clock there; HH:MM:SSxN runs it faster\n"
           "  HATCH_VOICE    the emulated voice driver's answer (0: success)\n"
           "  HATCH_LOG      a file the door appends its log to\n"
           "\n"
           "Exit codes:\n"
           "  0    every end the door decides: the caller's, a hang-up, the time limit,\n"
           "       the help text, configuration and drop-file errors, lack of memory\n"
           "  1    FIRST.GIF does not contain \".GIF\"\n"
           "  2    not exactly two parameters\n"
           "  " + std::to_string(pc::kCannotStartExitCode) +
           "   the emulated PC cannot start: a HATCH_ variable or a line it names\n"
           "       (one line on standard error says which, and why)\n"
           "  N    \"Runtime error N at PLACE.\" (2, 5, 100, 203, ...)\n"
           "\n"
           "The manual page gifspect(1) and the README say more.\n";
}

std::string VersionText() {
    return "gifspect " GIFSPECT_BUILD_VERSION " (" GIFSPECT_RELEASE_DATE ")\n" DOOR_CORE_VERSION_LINE " " DOOR_CORE_AUTHORS_LINE
           "\n";
}
