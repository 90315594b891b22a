// The emulated PC's picture library: loaded from where it is told (or not
// at all), a picture file read through the DOS calls, and a file that grows,
// shrinks or fails while it is read refused whatever the library made of it;
// the bounds on what comes before the image and on the time, and a signal or
// a lost line stopping a decode.
#include "platform/host/preview_library.h"
#include "platform/rtl/picture_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "platform/host/idle_wait.h"
#include "platform/pc/machine.h"

namespace {

namespace fs = std::filesystem;

const fs::path kQuarters = fs::path(GIFSPECT_SOURCE_DIR) / "tests" / "fixtures" / "pictures" / "QUARTERS.GIF";

std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A picture in memory whose size and time can change once a number of bytes
// has been read, and whose reads can fail from some point on. Its size is
// that of its bytes unless it is told to say another.
class ChangingSource : public preview::PictureSource {
public:
    explicit ChangingSource(const std::string& bytes)
        : reported_size_bytes(static_cast<std::int64_t>(bytes.size())), bytes_(bytes) {}

    std::int64_t reported_size_bytes;
    std::size_t change_after_bytes = SIZE_MAX;
    std::int64_t size_change_bytes = 0;
    std::int64_t time_change_ns = 0;
    std::size_t fail_after_bytes = SIZE_MAX;

    long Read(std::uint8_t* buffer, std::size_t count) override {
        if (position_ >= fail_after_bytes) return -1;
        const std::size_t given = std::min({count, bytes_.size() - position_, fail_after_bytes - position_});
        std::memcpy(buffer, bytes_.data() + position_, given);
        position_ += given;
        return static_cast<long>(given);
    }
    Stamp CurrentStamp() const override {
        const bool changed = position_ >= change_after_bytes;
        return Stamp{reported_size_bytes + (changed ? size_change_bytes : 0),
                     1'000'000 + (changed ? time_change_ns : 0)};
    }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

class PreviewLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { preview::UseLibraryAt(GIFSPECT_PREVIEW_MODULE); }
    void TearDown() override { preview::UseLibraryAt(""); }
};

TEST_F(PreviewLibraryTest, PictureFileIsRenderedIntoTheArea) {
    preview::Picture picture;
    ASSERT_EQ(picture_file::RenderPictureFile(kQuarters.string(), picture), preview::Outcome::Drawn);
    EXPECT_EQ(picture.left, 17);
    EXPECT_EQ(picture.columns, 46);
    EXPECT_EQ(picture.rows, 23);
    EXPECT_EQ(picture.cells[0][17].glyph, 0xDB);
    EXPECT_EQ(picture.cells[0][17].attribute, 0x0E);
    EXPECT_EQ(picture.cells[0][17].plain, '@');
    // Outside the picture's rectangle the cells stay blank.
    EXPECT_EQ(picture.cells[0][16].glyph, ' ');
    EXPECT_EQ(picture.cells[0][16].attribute, 0x07);
}

TEST_F(PreviewLibraryTest, MissingFileIsUnreadable) {
    preview::Picture picture;
    EXPECT_EQ(picture_file::RenderPictureFile("/nonexistent/NOPE.GIF", picture), preview::Outcome::Unreadable);
}

struct ChangeCase {
    const char* what;
    std::int64_t size_change_bytes;
    std::int64_t time_change_ns;
    std::size_t fail_after_bytes;
    preview::Outcome outcome;
};

TEST_F(PreviewLibraryTest, FileThatChangesWhileReadIsRefused) {
    const ChangeCase cases[] = {
        {"unchanged", 0, 0, SIZE_MAX, preview::Outcome::Drawn},
        {"grows", 4096, 5, SIZE_MAX, preview::Outcome::ChangedWhileRead},
        {"shrinks", -10, 5, SIZE_MAX, preview::Outcome::ChangedWhileRead},
        {"rewritten in place", 0, 5, SIZE_MAX, preview::Outcome::ChangedWhileRead},
        {"a read fails", 0, 0, 20, preview::Outcome::Unreadable},
    };
    for (const ChangeCase& c : cases) {
        ChangingSource source(ReadBytes(kQuarters));
        source.change_after_bytes = 20;
        source.size_change_bytes = c.size_change_bytes;
        source.time_change_ns = c.time_change_ns;
        source.fail_after_bytes = c.fail_after_bytes;
        preview::Picture picture;
        EXPECT_EQ(picture_file::RenderPicture(source, picture), c.outcome) << c.what;
    }
}

// Bytes past the size the file had when the reading began are never read:
// here they would complete the picture, yet it counts as cut short.
TEST_F(PreviewLibraryTest, NothingPastTheStartingSizeIsRead) {
    ChangingSource source(ReadBytes(kQuarters));
    source.reported_size_bytes -= 12;
    preview::Picture picture;
    EXPECT_EQ(picture_file::RenderPicture(source, picture), preview::Outcome::Truncated);
}

// QUARTERS.GIF with comment_bytes of the smallest comment extensions
// between its colour table and its image.
std::string QuartersWithComments(std::size_t comment_bytes) {
    const std::string gif = ReadBytes(kQuarters);
    const auto flags = static_cast<std::uint8_t>(gif[10]);
    const std::size_t after_table = 13 + ((flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0);
    std::string records;
    for (std::size_t i = 0; i < comment_bytes; ++i) records += std::string("\x21\xFE\x01x\x00", 5);
    return gif.substr(0, after_table) + records + gif.substr(after_table);
}

// A source whose every read takes its time, and which makes something of the
// host's happen once its first read is done.
class EventfulSource : public ChangingSource {
public:
    using ChangingSource::ChangingSource;
    std::chrono::milliseconds read_time{0};
    void (*after_first_read)() = nullptr;

    long Read(std::uint8_t* buffer, std::size_t count) override {
        std::this_thread::sleep_for(read_time);
        const long got = ChangingSource::Read(buffer, count);
        if (after_first_read != nullptr) std::exchange(after_first_read, nullptr)();
        return got;
    }
};

TEST_F(PreviewLibraryTest, TheFirstImageMustBeginWithinTheBound) {
    const std::size_t bound = preview::kMostBytesBeforeImage;
    ChangingSource within(QuartersWithComments(bound / 5 - 200));
    preview::Picture picture;
    EXPECT_EQ(picture_file::RenderPicture(within, picture), preview::Outcome::Drawn);
    ChangingSource beyond(QuartersWithComments(bound / 5 + 1));
    EXPECT_EQ(picture_file::RenderPicture(beyond, picture), preview::Outcome::TooMuchBeforeImage);
}

// A file that reads too slowly (here 20 ms a read, 1 MiB of comments with no
// bound on them) is given up when the clock runs out, long before its end.
TEST_F(PreviewLibraryTest, ADecodeThatTakesTooLongIsGivenUp) {
    EventfulSource slow(QuartersWithComments(200'000));
    slow.read_time = std::chrono::milliseconds{20};
    preview::Bounds bounds;
    bounds.most_bytes_before_image = 0;
    bounds.longest_decode_ms = 100;
    preview::Picture picture;
    EXPECT_EQ(picture_file::RenderPicture(slow, picture, bounds), preview::Outcome::TookTooLong);
}

// A signal, or a line that goes down, during the decode stops it; the safe
// point after it has served the signal.
TEST_F(PreviewLibraryTest, ASignalOrALineGoneDownStopsTheDecode) {
    struct StopCase {
        const char* what;
        void (*event)();
    };
    const StopCase cases[] = {
        {"a signal", machine::NoteSignal},
        {"a line gone down", idle_wait::NoteLineDown},
    };
    for (const StopCase& c : cases) {
        EventfulSource source(QuartersWithComments(50'000));
        source.after_first_read = c.event;
        preview::Picture picture;
        EXPECT_EQ(picture_file::RenderPicture(source, picture), preview::Outcome::Interrupted) << c.what;
        EXPECT_EQ(machine::signal_noted, 0) << c.what;
        ChangingSource quiet(ReadBytes(kQuarters));
        EXPECT_EQ(picture_file::RenderPicture(quiet, picture), preview::Outcome::Drawn) << c.what << ", then none";
    }
}

TEST(PreviewLibraryLoading, WithoutTheLibraryThereIsNoPreview) {
    for (const char* path : {"", "/nonexistent/gifspect-preview.so"}) {
        preview::UseLibraryAt(path);
        preview::Picture picture;
        EXPECT_EQ(picture_file::RenderPictureFile(kQuarters.string(), picture), preview::Outcome::LibraryMissing) << path;
    }
}

// The installed layout first (a library folder beside the program's
// folder), then the program's own folder, as a build tree has it.
TEST(PreviewLibraryLoading, PlacesAreTheInstalledFolderThenBesideTheProgram) {
    const auto places = preview::LibraryPlaces();
    const fs::path program_directory = fs::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(fs::path(places[0]).filename(), "gifspect-preview.so");
    EXPECT_EQ(fs::path(places[0]).parent_path().filename(), "plugins");
    EXPECT_EQ(fs::path(places[0]).parent_path().parent_path().filename(), "gifspect");
    EXPECT_EQ(fs::path(places[1]), program_directory / "gifspect-preview.so");
}

}  // namespace
