// What the program says about itself to the host's shell: the answers to
// "gifspect --help" and "gifspect --version", given before the emulated PC
// starts and without anything of the door running.
#pragma once

#include <string>

// The command line, the switches, the configuration file, the environment
// and the exit codes, in brief.
std::string HelpText();
// The program's version and the door core's credits.
std::string VersionText();
