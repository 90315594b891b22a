// door_screenshots: runs a short remote call of the built gifspect through
// the end-to-end harness and draws the sysop's console (status line
// included) and the caller's terminal as SVG pictures, cell by cell in the
// PC's colours, so the pictures in the README show what the door really
// draws. Usage: door_screenshots OUTPUT_DIRECTORY
// It writes console.svg and caller.svg there; scripts/screenshots turns them
// into PNG files.
#include "door_screen.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Drawing a screen.

// The 16 PC text colours as a VGA shows them.
constexpr std::array<std::string_view, 16> kVgaColours = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// DejaVu Sans Mono advances 1233/2048 em per glyph: at this size a glyph is
// exactly one 10-pixel cell wide, so a run of text stays on the cell grid.
constexpr int kCellWidth_px = 10;
constexpr int kCellHeight_px = 20;
constexpr double kFontSize_px = 16.61;
// Where the text's baseline sits below the top of its cell.
constexpr double kBaseline_px = 15.0;
constexpr int kMargin_px = 8;
// A PC text cursor is a line over the two bottom scan lines of the cell.
constexpr int kCursorHeight_px = 3;

std::string_view ColourOf(int pc_colour) {
    return kVgaColours[static_cast<std::size_t>(pc_colour & 15)];
}

std::string EscapedForXml(std::string_view text) {
    std::string out;
    for (const char character : text) {
        switch (character) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += character; break;
        }
    }
    return out;
}

int CellLeft(int column) { return kMargin_px + (column - 1) * kCellWidth_px; }
int CellTop(int row) { return kMargin_px + (row - 1) * kCellHeight_px; }

// One rectangle per run of cells with the same background.
void DrawBackgrounds(const VirtualScreen& screen, int row, std::ostream& svg) {
    int run_start = 1;
    for (int column = 2; column <= screen.Columns() + 1; ++column) {
        const int colour = screen.BackgroundAt(row, run_start);
        if (column <= screen.Columns() && screen.BackgroundAt(row, column) == colour) continue;
        if (colour != 0) {
            svg << "<rect x=\"" << CellLeft(run_start) << "\" y=\"" << CellTop(row) << "\" width=\""
                << (column - run_start) * kCellWidth_px << "\" height=\"" << kCellHeight_px
                << "\" fill=\"" << ColourOf(colour) << "\"/>\n";
        }
        run_start = column;
    }
}

// One text span per run of glyphs in the same colour; blanks end a run, so
// no run has to rely on how a renderer spaces blanks.
void DrawText(const VirtualScreen& screen, int row, std::ostream& svg) {
    int column = 1;
    while (column <= screen.Columns()) {
        const Cell first = screen.CellAt(row, column);
        if (first.text == " " || first.text.empty()) {
            ++column;
            continue;
        }
        std::string run = first.text;
        int next = column + 1;
        while (next <= screen.Columns()) {
            const Cell cell = screen.CellAt(row, next);
            if (cell.text == " " || cell.foreground != first.foreground) break;
            run += cell.text;
            ++next;
        }
        svg << "<text x=\"" << CellLeft(column) << "\" y=\"" << CellTop(row) + kBaseline_px
            << "\" fill=\"" << ColourOf(first.foreground) << "\">" << EscapedForXml(run)
            << "</text>\n";
        column = next;
    }
}

void DrawCursor(const VirtualScreen& screen, std::ostream& svg) {
    if (!screen.CursorVisible()) return;
    const int row = screen.CursorRow();
    const int column = screen.CursorColumn();
    if (row < 1 || row > screen.Rows() || column < 1 || column > screen.Columns()) return;
    svg << "<rect x=\"" << CellLeft(column) << "\" y=\""
        << CellTop(row) + kCellHeight_px - kCursorHeight_px - 1 << "\" width=\"" << kCellWidth_px
        << "\" height=\"" << kCursorHeight_px << "\" fill=\""
        << ColourOf(screen.ForegroundAt(row, column)) << "\"/>\n";
}

std::string ScreenAsSvg(const VirtualScreen& screen) {
    const int width_px = 2 * kMargin_px + screen.Columns() * kCellWidth_px;
    const int height_px = 2 * kMargin_px + screen.Rows() * kCellHeight_px;
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width_px << "\" height=\""
        << height_px << "\" viewBox=\"0 0 " << width_px << " " << height_px << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"" << ColourOf(0) << "\"/>\n";
    for (int row = 1; row <= screen.Rows(); ++row) DrawBackgrounds(screen, row, svg);
    svg << "<g font-family=\"DejaVu Sans Mono, monospace\" font-size=\"" << kFontSize_px << "px\">\n";
    for (int row = 1; row <= screen.Rows(); ++row) DrawText(screen, row, svg);
    svg << "</g>\n";
    DrawCursor(screen, svg);
    svg << "</svg>\n";
    return svg.str();
}

// ---------------------------------------------------------------------------
// The call shown.

fs::path SourceDirectory() { return GIFSPECT_SOURCE_DIR; }

std::string ReadWholeFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The bundled pictures, the sample settings set to read QuickBBS's drop
// file, and the sample DORINFO1.DEF: JANE DOE on COM1 with ANSI colour.
void PrepareBoard(const TempDirectory& directory) {
    const fs::path examples = SourceDirectory() / "examples";
    for (const auto& entry : fs::directory_iterator(examples)) {
        if (entry.path().extension() == ".GIF") {
            fs::copy_file(entry.path(), directory.Path() / entry.path().filename());
        }
    }
    directory.WriteFile("gifspect.ctl",
                        ReadWholeFile(examples / "gifspect.ctl") + "BBSTYPE QUICK\n");
    fs::copy_file(examples / "dropfiles" / "DORINFO1.DEF", directory.Path() / "DORINFO1.DEF");
}

bool BothAtPrompt(DoorProcess& door) { return door.WaitForBoth(PromptWaitsWithCursorInField); }

bool ShowsResultFor(const VirtualScreen& screen, std::string_view name) {
    return screen.FindRow("   " + std::string(name)) != 0;
}

bool LookUp(DoorProcess& door, std::string_view name) {
    door.SendAsCaller(std::string(name) + "\r");
    return door.WaitForBoth([&](const VirtualScreen& screen) { return ShowsResultFor(screen, name); }) &&
           BothAtPrompt(door);
}

// A name that finds no file: the door says so until a key is pressed, and
// the name uses up no result row.
bool LookUpMissing(DoorProcess& door, std::string_view name) {
    const std::string complaint = "Error opening file " + std::string(name) + ". Press any key";
    door.SendAsCaller(std::string(name) + "\r");
    if (!door.WaitForBoth([&](const VirtualScreen& screen) { return screen.Contains(complaint); })) return false;
    door.SendAsCaller(" ");
    return door.WaitForBoth([&](const VirtualScreen& screen) { return !screen.Contains(complaint); }) &&
           BothAtPrompt(door);
}

// After the picture on the command line the caller looks up another, mistypes
// a name, looks up a third and thinks about the next name.
bool RunCall(DoorProcess& door) {
    if (!BothAtPrompt(door)) return false;
    if (!LookUp(door, "BOARDS.GIF")) return false;
    if (!LookUpMissing(door, "SUNRISE.GIF")) return false;
    if (!LookUp(door, "SMILE.GIF")) return false;
    // The status line's clock moves once a second; a quiet moment means
    // both screens show everything sent.
    door.Settle();
    return PromptWaitsWithCursorInField(door.Console()) && PromptWaitsWithCursorInField(door.Caller());
}

bool WriteText(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

int Run(const fs::path& output_directory) {
    TempDirectory board;
    PrepareBoard(board);
    DoorOptions options;
    // Node 1 (DORINFO1.DEF), which is also the directory list, and the first picture.
    options.arguments = {"1", "SUNSET.GIF"};
    options.working_directory = board.Path();
    options.caller_line = true;
    DoorProcess door(std::move(options));
    if (!RunCall(door)) {
        std::fprintf(stderr, "door_screenshots: the call did not go as planned\n%s\n",
                     door.Describe().c_str());
        return 1;
    }
    if (::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed()) return 1;
    const bool written = WriteText(output_directory / "console.svg", ScreenAsSvg(door.Console())) &&
                         WriteText(output_directory / "caller.svg", ScreenAsSvg(door.Caller()));
    if (!written) {
        std::fprintf(stderr, "door_screenshots: cannot write into %s\n", output_directory.c_str());
        return 1;
    }
    // The door is still at its prompt; DoorProcess ends it on the way out.
    return 0;
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: door_screenshots OUTPUT_DIRECTORY\n");
        return 2;
    }
    return e2e::Run(argv[1]);
}
