// Fuzz target: the input as a picture file, decoded and rendered by the
// preview library through its exported call, as the door's loader calls it.
// Checks: the result is one the interface names; a drawn picture lies inside
// the 80x23 area, and each of its cells holds one of the nine block glyphs,
// a background of 0-7 without the blink bit, and a character of the plain
// ramp; nothing is read past the input's end; a decode ends STOPPED only
// when the host said so.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_check.h"
#include "platform/preview_abi.h"

namespace {

// A large bound lets the fuzzer reach the decoder; the door's is the same.
constexpr std::uint32_t kMostPixels = 16'777'216;
// Small, where the door's is 4 MiB, so inputs reach the bound on what comes
// before the first image, and a host that stops the decode at its 500th
// question.
constexpr std::uint32_t kMostBytesBeforeImage = 2048;
constexpr int kQuestionsAnswered = 500;
constexpr std::string_view kGlyphs = "\x20\xDB\xDF\xDC\xDD\xDE\xB0\xB1\xB2";
constexpr std::string_view kPlain = " .:-=+*#%@";

struct Input {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

long ReadInput(void* context, std::uint8_t* buffer, std::size_t count) {
    auto& input = *static_cast<Input*>(context);
    const std::size_t given = count < input.size - input.position ? count : input.size - input.position;
    if (given > 0) std::memcpy(buffer, input.data + input.position, given);
    input.position += given;
    return static_cast<long>(given);
}

int GoOn(void* context) { return ++*static_cast<int*>(context) < kQuestionsAnswered ? 1 : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input{data, size, 0};
    int questions = 0;
    const gifspect_preview_request request{GIFSPECT_PREVIEW_ABI_VERSION, kMostPixels, ReadInput, &input,
                                           kMostBytesBeforeImage, GoOn, &questions};
    static gifspect_preview_picture picture;
    std::memset(&picture, 0, sizeof picture);
    const int result = gifspect_preview_render(&request, &picture);
    FUZZ_CHECK(result >= GIFSPECT_PREVIEW_DRAWN && result <= GIFSPECT_PREVIEW_STOPPED);
    FUZZ_CHECK(result != GIFSPECT_PREVIEW_STOPPED || questions >= kQuestionsAnswered);
    FUZZ_CHECK(input.position <= size);
    if (result != GIFSPECT_PREVIEW_DRAWN) return 0;
    FUZZ_CHECK(picture.columns >= 1 && picture.rows >= 1);
    FUZZ_CHECK(picture.left + picture.columns <= GIFSPECT_PREVIEW_COLUMNS);
    FUZZ_CHECK(picture.top + picture.rows <= GIFSPECT_PREVIEW_ROWS);
    for (int row = picture.top; row < picture.top + picture.rows; ++row) {
        for (int column = picture.left; column < picture.left + picture.columns; ++column) {
            const gifspect_preview_cell& cell = picture.cells[row][column];
            FUZZ_CHECK(kGlyphs.find(static_cast<char>(cell.glyph)) != std::string_view::npos);
            FUZZ_CHECK((cell.attribute & 0x80) == 0);
            FUZZ_CHECK(kPlain.find(static_cast<char>(cell.plain)) != std::string_view::npos);
        }
    }
    return 0;
}
