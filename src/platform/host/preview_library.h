// The picture preview library as the emulated PC offers it: a door hands it
// a picture file and gets back the cells of the 80x23 text area (a CP437
// glyph and a PC attribute each, and an ASCII stand-in for a terminal
// without colour), or the reason there is no picture. The library
// (gifspect-preview.so, with giflib behind it) is loaded on the first
// request only, so a door that never asks loads none of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace preview {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 23;
// A picture whose logical screen or first image has more pixels is refused
// before any of it is decoded (4096 x 4096).
inline constexpr std::uint32_t kMostPixels = 16'777'216;

struct Cell {
    std::uint8_t glyph = ' ';        // CP437
    std::uint8_t attribute = 0x07;   // foreground bits 0-3, background bits 4-6
    char plain = ' ';                // ASCII
};

struct Picture {
    // The picture's rectangle of cells, from 0; the cells outside it stay blank.
    int left = 0;
    int top = 0;
    int columns = 0;
    int rows = 0;
    std::array<std::array<Cell, kColumns>, kRows> cells{};
};

enum class Outcome {
    Drawn,
    LibraryMissing,    // not installed, or built for another version of this interface
    Unreadable,        // the file does not open or a read fails
    NotAGif,
    NoSize,            // a logical screen 0 pixels wide or high
    TooLarge,          // above kMostPixels
    FrameOutside,      // the first image does not lie inside the logical screen
    NoImage,
    NoColours,
    Damaged,           // bad LZW codes, broken blocks
    Truncated,
    ChangedWhileRead,  // the file's size or time changed between the first and the last byte read
    OutOfMemory,
};

// What a picture is read from: a file, or in tests anything that behaves
// like one.
class PictureSource {
public:
    virtual ~PictureSource() = default;
    // As a file read: the count given, 0 at the end, -1 on an error.
    virtual long Read(std::uint8_t* buffer, std::size_t count) = 0;
    // Size and modification time together, -1 when they can't be taken.
    struct Stamp {
        std::int64_t size_bytes = -1;
        std::int64_t modified_ns = -1;
        bool operator==(const Stamp&) const = default;
    };
    virtual Stamp CurrentStamp() const = 0;
};

// No more than the size the source had at the start is read.
Outcome RenderPicture(PictureSource& source, Picture& picture);

// Where the library is looked for, in order: the library folder of the
// installation (relative to the program), then beside the program (a build
// tree).
std::array<std::string, 2> LibraryPlaces();
// Tests and the benchmark: the library at this path from now on (an empty
// path: none), instead of looking for it.
void UseLibraryAt(std::string_view path);

}  // namespace preview
