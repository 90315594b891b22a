// gifspect's main routine: the command line, the door's start, the title and
// the lookup loop over GIF87a headers. Every end of it goes through
// runtime::Halt, so it never returns.
#pragma once

[[noreturn]] void RunGifSpect();
