// A large, zeroed object that a door touches little of: laid out after all
// the program's other zeroed data (GCC's large-data section on x86-64, which
// the linker places last). Amid them it would leave the small variables every
// door writes on pages either side of it, each page one more of every door's
// own memory. Other compilers lay it out as before.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define GIFSPECT_LARGE_ZEROED [[gnu::section(".lbss.gifspect")]]
#else
#define GIFSPECT_LARGE_ZEROED
#endif
