// Common ground of the fuzz targets: a scratch directory as the current
// directory, a headless console, a halt hook that throws (an end of the door
// is an expected outcome, not a crash), and the input written as the file the
// parser reads. The target leaves the directory it was started in, so corpus
// paths given to it must be absolute (scripts/fuzz gives them so).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kit/door_state.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"

namespace fuzzing {

struct DoorEnded {
    int code = 0;
};
inline void ThrowOnHalt(int code) { throw DoorEnded{code}; }

inline std::filesystem::path& ScratchDirectory() {
    static std::filesystem::path scratch;
    return scratch;
}

inline void RemoveScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(ScratchDirectory(), ignored);
}

inline void PrepareOnce() {
    static const bool prepared = [] {
        setenv("HATCH_CONSOLE", "none", 1);
        std::random_device random;
        ScratchDirectory() = std::filesystem::temp_directory_path() /
                             ("gifspect-fuzz-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(ScratchDirectory());
        std::filesystem::current_path(ScratchDirectory());
        std::atexit(RemoveScratchDirectory);
        runtime::SetHaltHook(ThrowOnHalt);
        crt::TextMode(crt::CO80);
        return true;
    }();
    (void)prepared;
}

inline void WriteInput(std::string_view name, const std::uint8_t* data, std::size_t size) {
    std::ofstream file{std::string(name), std::ios::binary | std::ios::trunc};
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void SetParameters(const std::vector<std::string>& parameters) {
    std::vector<const char*> argv{"gifspect"};
    for (const std::string& parameter : parameters) argv.push_back(parameter.c_str());
    runtime::SetParameters(static_cast<int>(argv.size()), argv.data());
}

// Runs the parser from a fresh door record; an end of the door is fine.
template <typename Parser>
void RunFromFreshDoor(Parser parser) {
    ResetDoorState();
    try {
        parser();
    } catch (const DoorEnded&) {
    }
}

// The input written as file_name, then read by the reader.
inline int FuzzDropFile(std::string_view file_name, void (*reader)(), const std::uint8_t* data, std::size_t size) {
    PrepareOnce();
    WriteInput(file_name, data, size);
    RunFromFreshDoor(reader);
    return 0;
}

}  // namespace fuzzing
