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
// The first image must begin within the file's first 4 MiB. Before it a GIF
// holds its colour table, the loop count of an animation and now and then a
// comment, an XMP packet or a colour profile in an application extension:
// some hundred KiB at the very most. 4 MiB of the smallest blocks take about
// 20 ms to read.
inline constexpr std::uint32_t kMostBytesBeforeImage = 4u << 20;
// A 4096 x 4096 picture decodes in about 0.2 s, a 640 x 480 photograph in
// 6 ms: one that takes 5 s is hostile (image data of nothing but LZW clear
// codes takes giflib a quarter of a microsecond a code) or stuck on a file
// system that hardly answers, and the caller is not kept waiting for it.
inline constexpr std::int64_t kLongestDecode_ms = 5000;
// While a picture is decoded the machine is glanced at this often, so a
// signal or a hang-up is acted on well within a second.
inline constexpr std::int64_t kGlanceEvery_ms = 100;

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
    TooMuchBeforeImage,  // the first image does not begin within the file's first kMostBytesBeforeImage
    TookTooLong,         // the decode was stopped at kLongestDecode_ms
    // A signal or a line gone down stopped the decode: the safe point that
    // followed has acted on it. A door whose caller is still there (another
    // line went down) goes on without the picture.
    Interrupted,
};

// What a picture may cost before it is given up.
struct Bounds {
    std::uint32_t most_pixels = kMostPixels;
    std::uint32_t most_bytes_before_image = kMostBytesBeforeImage;
    std::int64_t longest_decode_ms = kLongestDecode_ms;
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

// What the loader asks, while the library decodes, of the machine it runs
// on (the host knows no machine; rtl/picture_file hands the PC's in): a
// glance that lets the lines move without a safe point, whether an end may
// be due (a signal waiting, a line gone down), and once the library has
// returned, the safe point that acts on it.
class MachineWatch {
public:
    virtual ~MachineWatch() = default;
    virtual void Glance() = 0;
    virtual bool EndMayBeDue() = 0;
    virtual void ActOnEnd() = 0;
};

// No more than the size the source had at the start is read. Without a
// machine to watch only the bounds stop a decode.
Outcome RenderPicture(PictureSource& source, Picture& picture, MachineWatch* machine, const Bounds& bounds = {});

// Where the library is looked for, in order: the library folder of the
// installation (relative to the program), then beside the program (a build
// tree).
std::array<std::string, 2> LibraryPlaces();
// Tests and the benchmark: the library at this path from now on (an empty
// path: none), instead of looking for it.
void UseLibraryAt(std::string_view path);

}  // namespace preview
