// Shared ground for the drop-file reader tests: a fresh door record, an empty
// scratch directory as the current directory (the readers look there), the
// door's parameters, a halt hook that throws so ends can be observed, and
// readers of the local console's rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kit/door_state.h"
#include "platform/pc/bios.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"
#include "unit/support/halt_trap.h"
#include "unit/support/screen_cells.h"

namespace droptest {

using testsupport::HaltCalled;
using testsupport::HaltCodeOf;
using testsupport::ThrowOnHalt;
// A row of the local console, trailing blanks taken off.
inline std::string ConsoleRow(int row) { return testsupport::TrimmedRow(row); }

inline std::filesystem::path SampleDropFile(std::string_view name) {
    return std::filesystem::path(GIFSPECT_SHARED_DIR) / "samples" / "dropfiles" / std::string(name);
}

enum class LineEnd : std::uint8_t { CrLf, Lf, Mixed };

class DropFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDoorState();
        runtime::SetHaltHook(ThrowOnHalt);
        SetParameters({});
        bios::SetAdapter(bios::Adapter::VgaColour);
        crt::TextMode(crt::CO80);
        previous_directory_ = std::filesystem::current_path();
        std::random_device random;
        scratch_ = std::filesystem::temp_directory_path() /
                   ("gifspect-dropfiles-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(scratch_);
        std::filesystem::current_path(scratch_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_directory_);
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    // The door's parameters after the program name.
    static void SetParameters(const std::vector<std::string>& parameters) {
        std::vector<const char*> argv{"gifspect"};
        for (const std::string& parameter : parameters) argv.push_back(parameter.c_str());
        runtime::SetParameters(static_cast<int>(argv.size()), argv.data());
    }

    static void WriteBytes(std::string_view name, std::string_view bytes) {
        std::ofstream file{std::string(name), std::ios::binary | std::ios::trunc};
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    static void WriteLines(std::string_view name, const std::vector<std::string>& lines,
                           LineEnd line_end = LineEnd::CrLf, bool final_line_end = true) {
        std::string bytes;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            bytes += lines[i];
            if (i + 1 == lines.size() && !final_line_end) break;
            const bool crlf = line_end == LineEnd::CrLf || (line_end == LineEnd::Mixed && i % 2 == 0);
            bytes += crlf ? "\r\n" : "\n";
        }
        WriteBytes(name, bytes);
    }

    // A writable copy in the scratch directory (the shared samples are
    // read-only, which PCBOARD.SYS must not be).
    static void CopySample(std::string_view name) {
        std::filesystem::copy_file(SampleDropFile(name), std::string(name),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(std::string(name), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }

    static void MakeReadOnly(std::string_view name) {
        std::filesystem::permissions(std::string(name), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
    }

private:
    std::filesystem::path previous_directory_;
    std::filesystem::path scratch_;
};

}  // namespace droptest
