// Loading gifspect-preview.so with dlopen on the first request, and feeding
// it a picture from a source (rtl/picture_file reads one through DOS). The
// source's size and modification time are taken before the first byte and
// after the last: a board that is still writing the file gives no half-drawn
// picture. While the library decodes, the machine runs no safe point (an
// exit must not cross the library's frames): the library asks now and then
// whether to go on, and is stopped when the clock has run out or the
// machine's watch says an end may be due; the safe point that acts on it
// comes once the library has returned.
#include "platform/host/preview_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/host/host_clock.h"
#include "platform/preview_abi.h"

#ifndef GIFSPECT_PREVIEW_LIBRARY_NAME
#define GIFSPECT_PREVIEW_LIBRARY_NAME "gifspect-preview.so"
#endif
#ifndef GIFSPECT_PREVIEW_RELATIVE_DIR
#define GIFSPECT_PREVIEW_RELATIVE_DIR "../lib/gifspect/plugins"
#endif

namespace preview {
namespace {

struct Library {
    bool looked = false;
    void* handle = nullptr;
    gifspect_preview_render_fn render = nullptr;
};

Library& Loaded() {
    static Library library;
    return library;
}

void Unload(Library& library) {
    if (library.handle != nullptr) dlclose(library.handle);
    library = Library{};
}

bool Load(Library& library, const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    auto* render = reinterpret_cast<gifspect_preview_render_fn>(dlsym(handle, GIFSPECT_PREVIEW_ENTRY_NAME));
    if (render == nullptr) {
        dlclose(handle);
        return false;
    }
    library.handle = handle;
    library.render = render;
    return true;
}

gifspect_preview_render_fn RenderEntry() {
    Library& library = Loaded();
    if (!library.looked) {
        library.looked = true;
        for (const std::string& place : LibraryPlaces()) {
            if (!place.empty() && Load(library, place)) break;
        }
    }
    return library.render;
}

// The folder of the running program, with its final "/"; empty when the
// kernel does not say. (No std::filesystem: the door links its C++ runtime
// in, and that part of it would triple the program's size.)
std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return "";
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/') + 1);
}

// The source as the library reads it: never past the size it had at the
// start, and with a failed read remembered.
struct Reading {
    PictureSource* source = nullptr;
    std::int64_t bytes_left = 0;
    bool failed = false;
};

long ReadForLibrary(void* context, std::uint8_t* buffer, std::size_t count) {
    auto& reading = *static_cast<Reading*>(context);
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(reading.bytes_left, static_cast<std::int64_t>(count)));
    if (wanted == 0) return 0;
    const long got = reading.source->Read(buffer, wanted);
    if (got < 0) {
        reading.failed = true;
        return -1;
    }
    reading.bytes_left -= got;
    return got;
}

// The library's question, asked before every read and every row: cheap
// but for a glance at the machine every kGlanceEvery_ms.
struct DecodeWatch {
    enum class Stop { None, ClockRanOut, EndMayBeDue };
    MachineWatch* machine = nullptr;
    std::int64_t deadline_ms = 0;
    std::int64_t next_glance_ms = 0;
    Stop stop = Stop::None;
};

int GoOnForLibrary(void* context) {
    auto& watch = *static_cast<DecodeWatch*>(context);
    const std::int64_t now_ms = host_clock::CoarseMonotonic_ms();
    if (watch.machine != nullptr && now_ms >= watch.next_glance_ms) {
        watch.next_glance_ms = now_ms + kGlanceEvery_ms;
        watch.machine->Glance();
    }
    if (watch.machine != nullptr && watch.machine->EndMayBeDue()) watch.stop = DecodeWatch::Stop::EndMayBeDue;
    else if (now_ms >= watch.deadline_ms) watch.stop = DecodeWatch::Stop::ClockRanOut;
    return watch.stop == DecodeWatch::Stop::None ? 1 : 0;
}

Outcome OutcomeOf(int result) {
    switch (result) {
        case GIFSPECT_PREVIEW_DRAWN: return Outcome::Drawn;
        case GIFSPECT_PREVIEW_NOT_A_GIF: return Outcome::NotAGif;
        case GIFSPECT_PREVIEW_NO_SIZE: return Outcome::NoSize;
        case GIFSPECT_PREVIEW_TOO_LARGE: return Outcome::TooLarge;
        case GIFSPECT_PREVIEW_FRAME_OUTSIDE: return Outcome::FrameOutside;
        case GIFSPECT_PREVIEW_NO_IMAGE: return Outcome::NoImage;
        case GIFSPECT_PREVIEW_NO_COLOURS: return Outcome::NoColours;
        case GIFSPECT_PREVIEW_TRUNCATED: return Outcome::Truncated;
        case GIFSPECT_PREVIEW_OUT_OF_MEMORY: return Outcome::OutOfMemory;
        case GIFSPECT_PREVIEW_WRONG_VERSION: return Outcome::LibraryMissing;
        case GIFSPECT_PREVIEW_TOO_MUCH_BEFORE_IMAGE: return Outcome::TooMuchBeforeImage;
        default: return Outcome::Damaged;
    }
}

void CopyPicture(const gifspect_preview_picture& from, Picture& to) {
    to = Picture{};
    to.left = from.left;
    to.top = from.top;
    to.columns = from.columns;
    to.rows = from.rows;
    for (int row = to.top; row < to.top + to.rows; ++row) {
        for (int column = to.left; column < to.left + to.columns; ++column) {
            const gifspect_preview_cell& cell = from.cells[row][column];
            to.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
                Cell{cell.glyph, cell.attribute, static_cast<char>(cell.plain)};
        }
    }
}

bool FitsArea(const gifspect_preview_picture& picture) {
    return picture.left + picture.columns <= kColumns && picture.top + picture.rows <= kRows;
}

}  // namespace

std::array<std::string, 2> LibraryPlaces() {
    const std::string directory = ProgramDirectory();
    if (directory.empty()) return {};
    return {directory + GIFSPECT_PREVIEW_RELATIVE_DIR "/" GIFSPECT_PREVIEW_LIBRARY_NAME,
            directory + GIFSPECT_PREVIEW_LIBRARY_NAME};
}

void UseLibraryAt(std::string_view path) {
    Library& library = Loaded();
    Unload(library);
    library.looked = true;
    if (!path.empty()) Load(library, std::string(path));
}

Outcome RenderPicture(PictureSource& source, Picture& picture, MachineWatch* machine, const Bounds& bounds) {
    const gifspect_preview_render_fn render = RenderEntry();
    if (render == nullptr) return Outcome::LibraryMissing;
    const PictureSource::Stamp before = source.CurrentStamp();
    if (before.size_bytes < 0) return Outcome::Unreadable;
    Reading reading{&source, before.size_bytes, false};
    const std::int64_t start_ms = host_clock::CoarseMonotonic_ms();
    DecodeWatch watch;
    watch.machine = machine;
    watch.deadline_ms = start_ms + bounds.longest_decode_ms;
    watch.next_glance_ms = start_ms + kGlanceEvery_ms;
    const gifspect_preview_request request{GIFSPECT_PREVIEW_ABI_VERSION, bounds.most_pixels, ReadForLibrary, &reading,
                                           bounds.most_bytes_before_image, GoOnForLibrary, &watch};
    // About 5.5 KiB: on the heap, not on the door's stack.
    auto cells = std::make_unique<gifspect_preview_picture>();
    const int result = render(&request, cells.get());
    if (watch.stop == DecodeWatch::Stop::EndMayBeDue) {
        machine->ActOnEnd();
        return Outcome::Interrupted;
    }
    if (watch.stop == DecodeWatch::Stop::ClockRanOut) return Outcome::TookTooLong;
    if (source.CurrentStamp() != before) return Outcome::ChangedWhileRead;
    if (reading.failed) return Outcome::Unreadable;
    // A library that answers with a rectangle past the area is not one of ours.
    if (result == GIFSPECT_PREVIEW_DRAWN && !FitsArea(*cells)) return Outcome::LibraryMissing;
    if (result == GIFSPECT_PREVIEW_DRAWN) CopyPicture(*cells, picture);
    return OutcomeOf(result);
}

}  // namespace preview
