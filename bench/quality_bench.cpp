// How a caller sees the picture preview, beside chafa held to the same
// rules. For each picture of a set (its list, pictures.txt, says what each
// is and where it comes from), in one run:
// - gifspect's preview: the bytes the real door sends its caller with
//   PREVIEW ON (from its clear screen to its "Press any key", as door_bench
//   counts them), played on the bench's screen model;
// - chafa's, with -c 16/8 --symbols space+solid+half+stipple -p off -w 9
//   --color-space din99d on the same cell grid (--stretch to exactly the
//   columns and rows gifspect fits the picture to), its UTF-8 counted as
//   the CP437 bytes a door would send for it;
// - the picture itself, scaled by ImageMagick to the same pixels (8x16 a
//   cell) in linear light.
// Each preview's scores against the picture: the median CIEDE2000 over its
// pixels and the SSIM of its lightness (picture_scores.h); its bytes; and
// the time to decode and render: the preview library's call in this
// process, and chafa's whole run as a process. Beside them the structure
// the best half-block preview in any colours would score (HalfBlockCeiling),
// the most either could reach. Then the medians over the set,
// gifspect's as a ratio of chafa's, and the goals. Side-by-side pictures
// (the picture, gifspect's preview, chafa's) go to OUT_DIR as PPM files.
//
//   quality_bench GIFSPECT PICTURES_DIR OUT_DIR [runs]
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door_process.h"
#include "memory_picture.h"
#include "picture_scores.h"
#include "platform/preview_abi.h"
#include "preview/quadrant_grid.h"
#include "screen_model.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr int kTimeout_ms = 20000;
constexpr const char* kChafaSettings =
    "-f symbols -c 16/8 --symbols space+solid+half+stipple -p off -w 9 --color-space din99d --animate off";

struct Entry {
    std::string file;
    std::string kind;
    std::string source;
};

struct Scores {
    double colour_error = 0;
    double structure = 0;
    double ceiling = 0;  // the structure the best half-block preview in any colours scores
    double bytes = 0;
    double milliseconds = 0;
};

std::vector<Entry> ReadList(const fs::path& list) {
    std::vector<Entry> entries;
    std::ifstream in(list);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Entry entry;
        std::getline(fields, entry.file, '\t');
        std::getline(fields, entry.kind, '\t');
        std::getline(fields, entry.source);
        entries.push_back(entry);
    }
    return entries;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A command's standard output; false when it could not run or failed.
bool RunCapturing(const std::string& command, std::string& output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    output.clear();
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double MillisecondsSince(Clock::time_point start) { return MillisecondsBetween(start, Clock::now()); }

// ---- The picture itself --------------------------------------------------------------------

bool SourceScaled(const fs::path& picture, int width, int height, RgbImage& image) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "!";
    // The first image, transparency on black (as the preview shows it),
    // scaled in linear light.
    const std::string command = "convert " + Quoted(picture.string() + "[0]") +
                                " -background black -alpha remove -colorspace RGB -resize " + size +
                                " -colorspace sRGB -depth 8 rgb:- 2>/dev/null";
    std::string pixels;
    if (!RunCapturing(command, pixels) || pixels.size() != static_cast<std::size_t>(width * height * 3)) return false;
    image = RgbImage{width, height, std::vector<std::uint8_t>(pixels.begin(), pixels.end())};
    return true;
}

// ---- gifspect --------------------------------------------------------------------------------


// The preview library's call alone, from memory: the median of runs.
double RenderMilliseconds(const std::string& bytes, int runs) {
    static gifspect_preview_picture picture;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        MemoryFile file{&bytes, 0};
        // The door's own bound before the image; no stop asked for.
        const gifspect_preview_request request{GIFSPECT_PREVIEW_ABI_VERSION, 16'777'216, ReadMemory, &file, 4u << 20,
                                               nullptr, nullptr};
        const Clock::time_point start = Clock::now();
        if (gifspect_preview_render(&request, &picture) != GIFSPECT_PREVIEW_DRAWN) return -1;
        times.push_back(MillisecondsSince(start));
    }
    return Median(times);
}

// What the door sends its caller for the picture's preview.
bool DoorPreviewBytes(const std::string& gifspect, const fs::path& pictures, const std::string& file,
                      std::string& bytes) {
    // ImageMagick writes GIF89a, which the door takes only with GIF89A.
    Program program{gifspect, {"1", file}, "GIF89A\nPREVIEW ON\n"};
    DoorProcess door(program, pictures, Console::Headless);
    if (!door.Connected() || !door.WaitForCallerText("Bytes: ", kTimeout_ms) ||
        !door.WaitForCallerText("\f", kTimeout_ms)) {
        return false;
    }
    const std::size_t start = door.ConsumedBytes() - 1;
    const std::string end_text = "Press any key ";
    if (!door.WaitForCallerText(end_text, kTimeout_ms)) return false;
    bytes = door.Received().substr(start, door.ConsumedBytes() - end_text.size() - start);
    return true;
}

// ---- chafa -------------------------------------------------------------------------------------

bool ChafaPreview(const fs::path& picture, const preview::CellFit& fit, int runs, std::string& cp437,
                  double& milliseconds) {
    const std::string command = std::string("chafa ") + kChafaSettings + " --stretch -s " +
                                std::to_string(fit.columns) + "x" + std::to_string(fit.rows) + " " +
                                Quoted(picture.string()) + " 2>/dev/null";
    std::vector<double> times;
    std::string utf8;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        if (!RunCapturing(command, utf8)) return false;
        times.push_back(MillisecondsSince(start));
    }
    cp437 = Utf8ToCp437(utf8);
    milliseconds = Median(times);
    return true;
}

// ---- Output --------------------------------------------------------------------------------------

// The picture, gifspect's preview and chafa's, side by side with a gap.
void WriteSideBySide(const fs::path& path, const std::vector<const RgbImage*>& images) {
    constexpr int kGap = 8;
    const int height = images.front()->height;
    int width = 0;
    for (const RgbImage* image : images) width += image->width + kGap;
    width -= kGap;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 3), 0x40);
    int left = 0;
    for (const RgbImage* image : images) {
        for (int row = 0; row < height; ++row) {
            std::memcpy(&pixels[static_cast<std::size_t>((row * width + left) * 3)],
                        &image->pixels[static_cast<std::size_t>(row * image->width * 3)],
                        static_cast<std::size_t>(image->width * 3));
        }
        left += image->width + kGap;
    }
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

std::string Ratio(double ours, double theirs) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", theirs != 0 ? ours / theirs : 0);
    return text;
}

struct Goal {
    std::string what;
    bool holds;
};

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    if (argc < 4) {
        std::fprintf(stderr, "usage: quality_bench GIFSPECT PICTURES_DIR OUT_DIR [runs]\n");
        return 2;
    }
    const std::string gifspect = fs::absolute(argv[1]).string();
    const fs::path pictures = fs::absolute(argv[2]);
    const fs::path out_dir = fs::absolute(argv[3]);
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    fs::create_directories(out_dir);
    const std::vector<Entry> entries = ReadList(pictures / "pictures.txt");
    if (entries.empty()) {
        std::fprintf(stderr, "quality_bench: no pictures listed in %s\n", (pictures / "pictures.txt").c_str());
        return 2;
    }

    std::vector<Scores> ours;
    std::vector<Scores> theirs;
    std::vector<Goal> goals;
    std::printf(
        "| picture | kind | cells | colour error (CIEDE2000) gifspect / chafa | structure (SSIM of L*) "
        "gifspect / chafa | structure ceiling | bytes gifspect / chafa | decode + render ms gifspect / chafa (process) "
        "|\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Entry& entry : entries) {
        const fs::path picture = pictures / entry.file;
        const std::string gif = ReadBytes(picture);
        if (gif.size() < 10) {
            std::fprintf(stderr, "quality_bench: %s is missing\n", entry.file.c_str());
            return 1;
        }
        const auto word = [&](std::size_t at) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(gif[at]) |
                                              (static_cast<unsigned char>(gif[at + 1]) << 8));
        };
        const preview::CellFit fit = preview::FitPicture(word(6), word(8));
        RgbImage source;
        std::string door_bytes;
        std::string chafa_bytes;
        Scores mine;
        Scores chafa;
        if (!SourceScaled(picture, fit.columns * kGlyphWidth, fit.rows * kGlyphHeight, source) ||
            !DoorPreviewBytes(gifspect, pictures, entry.file, door_bytes) ||
            !ChafaPreview(picture, fit, runs, chafa_bytes, chafa.milliseconds)) {
            std::fprintf(stderr, "quality_bench: %s could not be measured\n", entry.file.c_str());
            return 1;
        }
        mine.milliseconds = RenderMilliseconds(gif, std::max(runs, 10));
        ScreenModel door_screen;
        door_screen.Play(door_bytes);
        const RgbImage shown = door_screen.Render(fit.left, fit.top, fit.columns, fit.rows);
        ScreenModel chafa_screen;
        chafa_screen.Play(chafa_bytes);
        const RgbImage chafa_shown = chafa_screen.Render(0, 0, fit.columns, fit.rows);
        if (door_screen.UnknownGlyphs() + chafa_screen.UnknownGlyphs() > 0) {
            std::fprintf(stderr, "quality_bench: %s: %d and %d glyphs of unknown coverage\n", entry.file.c_str(),
                         door_screen.UnknownGlyphs(), chafa_screen.UnknownGlyphs());
        }
        mine.colour_error = MedianColourError(shown, source);
        mine.structure = LightnessSsim(shown, source);
        mine.ceiling = LightnessSsim(HalfBlockCeiling(source), source);
        mine.bytes = static_cast<double>(door_bytes.size());
        chafa.colour_error = MedianColourError(chafa_shown, source);
        chafa.structure = LightnessSsim(chafa_shown, source);
        chafa.bytes = static_cast<double>(chafa_bytes.size());
        ours.push_back(mine);
        theirs.push_back(chafa);
        WriteSideBySide(out_dir / (fs::path(entry.file).stem().string() + ".ppm"), {&source, &shown, &chafa_shown});
        std::printf("| %s | %s | %dx%d | %.2f / %.2f | %.3f / %.3f | %.3f | %.0f / %.0f | %.2f / %.1f |\n",
                    entry.file.c_str(), entry.kind.c_str(), fit.columns, fit.rows, mine.colour_error,
                    chafa.colour_error, mine.structure, chafa.structure, mine.ceiling, mine.bytes, chafa.bytes,
                    mine.milliseconds, chafa.milliseconds);
        if (entry.kind == "text" || entry.kind == "line art") {
            goals.push_back(Goal{"structure of " + entry.file + " (" + entry.kind + ") at least chafa's",
                                 mine.structure >= chafa.structure});
        }
        std::fflush(stdout);
    }

    const auto median_of = [](const std::vector<Scores>& scores, double Scores::*field) {
        std::vector<double> values;
        for (const Scores& score : scores) values.push_back(score.*field);
        return Median(values);
    };
    const Scores mine{median_of(ours, &Scores::colour_error), median_of(ours, &Scores::structure),
                      median_of(ours, &Scores::ceiling), median_of(ours, &Scores::bytes),
                      median_of(ours, &Scores::milliseconds)};
    const Scores chafa{median_of(theirs, &Scores::colour_error), median_of(theirs, &Scores::structure), 0,
                       median_of(theirs, &Scores::bytes), median_of(theirs, &Scores::milliseconds)};
    std::printf("| **median of %zu** | | | %.2f / %.2f | %.3f / %.3f | %.3f | %.0f / %.0f | %.2f / %.1f |\n",
                ours.size(), mine.colour_error, chafa.colour_error, mine.structure, chafa.structure, mine.ceiling,
                mine.bytes, chafa.bytes, mine.milliseconds, chafa.milliseconds);
    std::printf("| **gifspect / chafa** | | | %s | %s | %s | %s | |\n\n",
                Ratio(mine.colour_error, chafa.colour_error).c_str(), Ratio(mine.structure, chafa.structure).c_str(),
                Ratio(mine.ceiling, chafa.structure).c_str(), Ratio(mine.bytes, chafa.bytes).c_str());

    goals.insert(
        goals.begin(),
        {Goal{"median colour error at most 0.65x chafa's (" + Ratio(mine.colour_error, chafa.colour_error) + ")",
              mine.colour_error <= 0.65 * chafa.colour_error},
         Goal{"median structure at least 1.10x chafa's (" + Ratio(mine.structure, chafa.structure) +
                  "; the half-block ceiling: " + Ratio(mine.ceiling, chafa.structure) + ")",
              mine.structure >= 1.10 * chafa.structure},
         Goal{"median bytes at most 0.85x chafa's (" + Ratio(mine.bytes, chafa.bytes) + ")",
              mine.bytes <= 0.85 * chafa.bytes}});
    bool all_hold = true;
    for (const Goal& goal : goals) {
        std::printf("- %s: %s\n", goal.what.c_str(), goal.holds ? "yes" : "NO");
        all_hold = all_hold && goal.holds;
    }
    std::printf("\nSide by side (the picture, gifspect, chafa): %s\n", out_dir.c_str());
    return all_hold ? 0 : 1;
}
