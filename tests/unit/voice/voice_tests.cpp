// Voice unit: the clip index, the loading and initialising of the voice
// driver with its failure messages, the clip buffers against the free heap
// and the budget, and the driver's end in the exit chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/pc/voice_driver.h"
#include "platform/rtl/crt.h"
#include "platform/rtl/runtime.h"
#include "unit/support/halt_trap.h"
#include "unit/support/screen_cells.h"
#include "unit/support/settings_environment.h"
#include "voice/voice.h"
#include "voice/voice_state.h"

namespace {

namespace fs = std::filesystem;

using testsupport::HaltCodeOf;
using testsupport::ThrowOnHalt;

// Our own stand-in for a driver file: 48 bytes, so its block (file + 16) is a
// whole number of heap granules and the free heap after loading is exact.
std::vector<std::uint8_t> DriverBytes() {
    // The multiplier is odd, so i * 7 cut to a byte differs for each of the 48 positions. A copy
    // that is shifted, cut short or reversed therefore fails the byte comparison in the loading
    // test.
    std::vector<std::uint8_t> bytes(48);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
    return bytes;
}
constexpr std::int32_t DriverBlockBytes = 48 + 16;

// One entry of the clip index to fill in: its position, counted from 0, and the signed 32-bit
// length to store there.
struct IndexLength {
    std::size_t entry = 0;
    std::int32_t length = 0;
};

// A library whose index gives the listed entries their lengths (every other
// entry 0), followed by a little clip data.
std::vector<std::uint8_t> LibraryBytes(const std::vector<IndexLength>& lengths) {
    // The 0x20 filler would read as the length 0x20202020, larger than any length the tests use,
    // so the length field at offset 34 of every entry is cleared before the listed ones are set.
    std::vector<std::uint8_t> bytes(ClipIndexBytes + 64, 0x20);
    for (std::size_t entry = 0; entry < ClipIndexEntries; ++entry) {
        std::uint8_t* length = bytes.data() + entry * ClipIndexEntryBytes + 34;
        std::fill_n(length, 4, 0);
    }
    for (const IndexLength& item : lengths) {
        // Shifting the unsigned form keeps negative lengths well defined: -1 is stored as FF FF FF
        // FF. The low byte goes first, so 70000 (0x00011170) becomes 70 11 01 00.
        const auto value = static_cast<std::uint32_t>(item.length);
        std::uint8_t* length = bytes.data() + item.entry * ClipIndexEntryBytes + 34;
        for (int i = 0; i < 4; ++i) length[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

// An existing file is replaced, which lets a test call WriteFixtures first and then swap one file
// for a faulty one.
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Only the write bits are taken away, so the file is still there and readable. The tests that use
// this expect a read-only file to be refused all the same.
void MakeReadOnly(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

using testsupport::TrimmedRow;

// Each recorded driver call carries its function number in BX. Taking them in call order lets a
// test check with one comparison which functions ran, in what sequence, and that no others did.
std::vector<std::uint16_t> CalledFunctions() {
    std::vector<std::uint16_t> functions;
    for (const voice_driver::Call& call : voice_driver::Calls()) functions.push_back(call.registers.bx);
    return functions;
}

// Exit procedures that note when they ran, to see the chain's order.
std::vector<std::string> ExitLog;
// Taken while the door's procedure runs, because the final call count alone could not show whether
// the driver was terminated before or after it.
std::size_t DriverCallsWhenDoorExited = 0;
// Each holds the head of the exit chain as it was just before the matching fake was installed. The
// test must fill it before calling SetExitProc, since the fake puts this value back to pass
// control on.
runtime::ExitProcedure SavedBeforeDoor = nullptr;
runtime::ExitProcedure SavedBeforeVoice = nullptr;

// Putting the saved procedure back is what lets the chain go on to the voice unit's own procedure,
// which was installed earlier.
void FakeDoorExit() {
    ExitLog.push_back("door");
    DriverCallsWhenDoorExited = voice_driver::Calls().size();
    runtime::SetExitProc(SavedBeforeDoor);
}
void FakeRuntimeExit() {
    ExitLog.push_back("runtime");
    runtime::SetExitProc(SavedBeforeVoice);
}

class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        directory_ = fs::temp_directory_path() /
                     ("voice_tests_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        fs::current_path(directory_);
        testsupport::ClearSetting("HATCH_VOICE");
        runtime::SetHaltHook(ThrowOnHalt);
        runtime::SetExitProc(nullptr);
        runtime::ResetHeap(1 << 20);
        crt::TextMode(crt::CO80);
        voice_driver::Reset();
        ExitLog.clear();
        DriverCallsWhenDoorExited = 0;
        SavedBeforeDoor = nullptr;
        SavedBeforeVoice = nullptr;
    }
    void TearDown() override {
        runtime::SetExitProc(nullptr);
        InitialiseVoiceUnit();  // closes the library file
        runtime::SetExitProc(nullptr);
        testsupport::ClearSetting("HATCH_VOICE");
        fs::current_path(home_);
        fs::remove_all(directory_);
    }

    // Writes a complete, valid pair of library and driver. Fault tests start from this and spoil
    // one file, so the failure has a single cause.
    void WriteFixtures(const std::vector<IndexLength>& lengths) {
        WriteFile(directory_ / "QUILLET.VOC", LibraryBytes(lengths));
        WriteFile(directory_ / "CT-VOICE.DRV", DriverBytes());
    }

    // Runs the exit chain the way every end of the program does.
    int HaltProgram() {
        return HaltCodeOf([] { runtime::Halt(0); });
    }

    // StartVoiceClips with the door's limits; gives the halt code, or -1 when
    // it returned.
    int StartWithDoorLimits() {
        return HaltCodeOf([] { StartVoiceClips(0, 64000); });
    }

    // The directory the runner started in, restored by TearDown.
    fs::path home_;
    fs::path directory_;
};

// ---- Clip buffers against the free heap and the budget ------------------------

struct BufferCase {
    // A largest clip length and an amount of free heap, with the buffers expected from them. The
    // length may be zero or negative; clip_buffers is the number of slots in use, from 0 to 10.
    const char* name;
    std::int32_t largest_clip_bytes;
    std::int32_t free_bytes_after_driver;  // free heap at the work-buffer test
    bool work_buffer;
    std::uint8_t clip_buffers;
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages in
// place of the raw bytes of the struct.
void PrintTo(const BufferCase& c, std::ostream* out) { *out << c.name; }


class VoiceBufferTest : public VoiceTest, public ::testing::WithParamInterface<BufferCase> {};

// Sizes the heap so that exactly the case's amount is free once the driver is loaded, then checks
// the work buffer, the clip slots and what is left over.
TEST_P(VoiceBufferTest, ReservesWhatTheHeapAndBudgetAllow) {
    const BufferCase& c = GetParam();
    // The largest length stands neither first nor last. The -70000 must lose as a signed number:
    // its low 16 bits alone are 0xEE90, or 61072, and would win if the length were cut before the
    // comparison.
    WriteFixtures({{3, c.largest_clip_bytes / 2}, {200, c.largest_clip_bytes}, {254, -70000}});
    runtime::ResetHeap(static_cast<std::size_t>(c.free_bytes_after_driver + DriverBlockBytes));
    // The arithmetic below is exact only if the whole heap is still free at this point.
    ASSERT_EQ(runtime::MemAvail(), c.free_bytes_after_driver + DriverBlockBytes);
    InitialiseVoiceUnit();

    ASSERT_EQ(StartWithDoorLimits(), -1);

    const VoiceUnitState& unit = VoiceUnit();
    // With no positive length in the index the largest stays 0, so the case with -5 expects 0
    // here.
    const std::int32_t clip_bytes = std::max(c.largest_clip_bytes, 0);
    EXPECT_EQ(unit.LargestClipBytes, clip_bytes);
    EXPECT_EQ(unit.WorkBufferReserved, c.work_buffer);
    if (c.work_buffer) {
        EXPECT_EQ(unit.WorkBuffer.offset, 0);
    }
    EXPECT_EQ(unit.ClipBuffers.Count, c.clip_buffers);
    // Clip slots count from 1, because FarAddresses[0] belongs to the driver image.
    for (std::size_t slot = 1; slot <= c.clip_buffers; ++slot) {
        EXPECT_TRUE(unit.ClipBuffers.Slots[slot].Name.empty());
        EXPECT_EQ(unit.ClipBuffers.Slots[slot].Number, 0);
        // A buffer of no bytes has no place in the heap.
        EXPECT_EQ(runtime::FromFar(unit.FarAddresses[slot]) != nullptr, clip_bytes > 0) << "slot " << slot;
    }
    // Slots past the count must hold no address, so that a buffer that was not reserved cannot be
    // taken for a real one.
    for (std::size_t slot = c.clip_buffers + 1u; slot <= ClipBufferSlots; ++slot) {
        EXPECT_EQ(runtime::FromFar(unit.FarAddresses[slot]), nullptr) << "slot " << slot;
    }
    // The work buffer's block has room to move its start to a paragraph.
    const std::int32_t reserved =
        (c.work_buffer ? 25016 : 0) + c.clip_buffers * ((clip_bytes + 7) / 8 * 8);
    // For HeapLimitsClipBuffers, 40024 bytes are free after the driver. The work buffer takes
    // 25016 and three clips take 15000, which leaves 8.
    EXPECT_EQ(runtime::MemAvail(), c.free_bytes_after_driver - reserved);
    // Reserving buffers makes no driver call, so only the three from loading and initialising
    // appear.
    EXPECT_EQ(CalledFunctions(), (std::vector<std::uint16_t>{2, 3, 5}));
}

// The count stops at ten slots, at the budget or at the heap, whichever comes first. The total
// must stay below 64000: seven clips of 8000 make 56000 and an eighth would reach 64000 exactly.
// The heap must hold more than one clip's bytes: from 25000 free, four clips of 5000 leave 5000,
// which is not enough for a fifth, while from 25008 they leave 5008, which is. The work buffer may
// use up the heap exactly, so 25016 free is enough for it and leaves nothing for clips.
INSTANTIATE_TEST_SUITE_P(
    Sizes, VoiceBufferTest,
    ::testing::Values(
        BufferCase{"Clip5000", 5000, 400000, true, 10},
        BufferCase{"Clip8000EightWouldMeetTheBudget", 8000, 400000, true, 7},
        BufferCase{"Clip6400TenWouldMeetTheBudget", 6400, 400000, true, 9},
        BufferCase{"Clip30000", 30000, 400000, true, 2},
        BufferCase{"FreeExactly25000NoWorkBuffer", 5000, 25000, false, 4},
        BufferCase{"FreeOneGranuleOver25000IsNoRoomToAlign", 5000, 25008, false, 5},
        BufferCase{"FreeJustOverTheAlignedBlock", 5000, 25016, true, 0},
        BufferCase{"HeapLimitsClipBuffers", 5000, 25016 + 3 * 5000 + 8, true, 3},
        BufferCase{"NoPositiveLengthGivesTenEmptyBuffers", -5, 400000, true, 10},
        BufferCase{"ZeroLengthsAndLittleHeap", 0, 16, false, 10}),
    [](const ::testing::TestParamInfo<BufferCase>& info) { return std::string(info.param.name); });

// ---- Largest clip length -----------------------------------------------------

struct LargestCase {
    // Index lengths in the order they are met, which affects the result, and the 16-bit value
    // expected from them.
    const char* name;
    std::vector<IndexLength> lengths;
    std::uint16_t largest;
};
void PrintTo(const LargestCase& c, std::ostream* out) { *out << c.name; }


class LargestClipTest : public VoiceTest, public ::testing::WithParamInterface<LargestCase> {};

// Each length is compared in full, as a signed 32-bit number, with the largest kept so far, but
// only its low 16 bits are kept. The result can therefore depend on the order of the entries and
// need not come from the longest clip.
TEST_P(LargestClipTest, KeepsTheLow16BitsOfTheLargestLength) {
    WriteFixtures(GetParam().lengths);
    InitialiseVoiceUnit();
    ASSERT_EQ(StartWithDoorLimits(), -1);
    EXPECT_EQ(VoiceUnit().LargestClipBytes, GetParam().largest);
}

// In LaterLargerComparedWithCutValue, 70000 is kept as 4464, so the following 5000 is larger and
// wins. In LaterOverLongStillWins, 70000 beats 5000 at full size and is then cut to 4464. A length
// of 65536 wins too, but leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Index, LargestClipTest,
    ::testing::Values(
        LargestCase{"PlainMaximum", {{0, 100}, {17, 5000}, {254, 300}}, 5000},
        LargestCase{"NegativeNeverWins", {{0, -1}, {1, static_cast<std::int32_t>(0x80000000u)}}, 0},
        LargestCase{"OverLongCut", {{4, 70000}}, 70000 - 65536},
        LargestCase{"LaterLargerComparedWithCutValue", {{4, 70000}, {5, 5000}}, 5000},
        LargestCase{"LaterOverLongStillWins", {{4, 5000}, {5, 70000}}, 70000 - 65536},
        LargestCase{"Exactly65536GivesZero", {{4, 65536}}, 0},
        LargestCase{"LastEntryCounts", {{254, 1234}}, 1234}),
    [](const ::testing::TestParamInfo<LargestCase>& info) { return std::string(info.param.name); });

// ---- Driver loading and initialisation -----------------------------------------

TEST_F(VoiceTest, LoadsTheDriverOnAParagraphAndInitialisesIt) {
    WriteFixtures({{0, 1000}});
    InitialiseVoiceUnit();
    runtime::GetMem(8);  // the next block starts off a paragraph boundary
    ASSERT_EQ(StartWithDoorLimits(), -1);

    // The image starts at offset 0 of its segment, so the segment alone gives the place at which
    // the driver is entered.
    const runtime::FarPointer image = VoiceUnit().FarAddresses[0];
    EXPECT_EQ(image.offset, 0);
    const std::vector<std::uint8_t> expected = DriverBytes();
    const auto* loaded = static_cast<const std::uint8_t*>(runtime::FromFar(image));
    EXPECT_EQ(std::vector<std::uint8_t>(loaded, loaded + expected.size()), expected);

    const std::vector<voice_driver::Call>& calls = voice_driver::Calls();
    // An assertion that stops the test, since the checks below index the first three calls
    // directly.
    ASSERT_EQ(calls.size(), 3u);
    for (const voice_driver::Call& call : calls) {
        EXPECT_TRUE(call.entered);
        EXPECT_EQ(call.entry.segment, image.segment);
        EXPECT_EQ(call.registers.cx, 0);
        EXPECT_EQ(call.registers.dx, 0);
    }
    // Function 2 carries the interrupt number in AX, the same 7 that the driver reports further
    // down.
    EXPECT_EQ(calls[0].registers.ax, 7);
    EXPECT_EQ(calls[1].registers.ax, 0);
    EXPECT_EQ(calls[1].registers.es, 0);
    EXPECT_EQ(calls[1].registers.di, 0);
    // The status word has a real address in the emulated memory: what the
    // driver writes there, the program reads.
    const runtime::FarPointer given{calls[2].registers.es, calls[2].registers.di};
    EXPECT_NE(given.segment, 0);
    EXPECT_EQ(runtime::FromFar(given), &VoiceStatusWord);
    EXPECT_EQ(voice_driver::StatusWordAddress().segment, given.segment);
    EXPECT_EQ(voice_driver::StatusWordAddress().offset, given.offset);
    *static_cast<std::uint16_t*>(runtime::FromFar(given)) = 0x1234;
    // The value written through the far pointer shows up in the variable, so both name the same
    // storage and not a copy.
    EXPECT_EQ(VoiceStatusWord, 0x1234);
    EXPECT_EQ(voice_driver::InterruptNumber(), 7);
    EXPECT_TRUE(VoiceUnit().DriverInitialised);
    EXPECT_EQ(VoiceUnit().DriverStatus, 0);
    EXPECT_EQ(crt::WhereY(), 1);  // nothing written
}

// The work buffer's start is moved to a paragraph; its 25000 bytes from
// there still end before the block taken next.
TEST_F(VoiceTest, WorkBufferEndsBeforeTheNextBlock) {
    WriteFixtures({{0, 1000}});
    InitialiseVoiceUnit();
    runtime::GetMem(8);  // the driver's block starts off a paragraph, and the work buffer's too
    ASSERT_EQ(StartWithDoorLimits(), -1);
    const VoiceUnitState& unit = VoiceUnit();
    ASSERT_TRUE(unit.WorkBufferReserved);
    // FarAddresses[1] is compared below and holds an address only if at least one clip buffer was
    // reserved.
    ASSERT_GE(unit.ClipBuffers.Count, 1);
    // A segment counts in steps of 16 bytes, so 1000:0008 in hex is linear 10008. Pointers with
    // different segments can be compared only in this form.
    const auto linear = [](runtime::FarPointer pointer) {
        return (static_cast<std::uint32_t>(pointer.segment) << 4) + pointer.offset;
    };
    EXPECT_EQ(unit.WorkBuffer.offset, 0);
    // Equality is allowed: the next block may start on the byte right after the work buffer.
    EXPECT_LE(linear(unit.WorkBuffer) + WorkBufferBytes, linear(unit.FarAddresses[1]));
}

// The driver file is present, so the missing library alone must be what stops the start. It is not
// an error: the call returns, takes no memory and writes nothing.
TEST_F(VoiceTest, NoLibraryMeansNothingHappens) {
    WriteFile(directory_ / "CT-VOICE.DRV", DriverBytes());
    InitialiseVoiceUnit();
    const std::int32_t free_before = runtime::MemAvail();
    ASSERT_EQ(StartWithDoorLimits(), -1);
    EXPECT_TRUE(voice_driver::Calls().empty());
    EXPECT_EQ(runtime::MemAvail(), free_before);
    EXPECT_FALSE(VoiceUnit().DriverInitialised);
    EXPECT_EQ(crt::WhereY(), 1);
}

// Three ways in which the driver file cannot be used, all expected to end with the same message.
enum class DriverFixture : std::uint8_t { Missing, ReadOnly, TooLargeForItsBlock };

struct MissingDriverCase {
    const char* name;
    DriverFixture fixture;
};
void PrintTo(const MissingDriverCase& c, std::ostream* out) { *out << c.name; }


class MissingDriverTest : public VoiceTest, public ::testing::WithParamInterface<MissingDriverCase> {};

// A driver file that is absent, refused or too large ends the program with code 0 before any
// driver call, and leaves the free heap as it was.
TEST_P(MissingDriverTest, SaysNotFoundAndEndsWithCodeZero) {
    WriteFixtures({{0, 1000}});
    switch (GetParam().fixture) {
    case DriverFixture::Missing:
        fs::remove(directory_ / "CT-VOICE.DRV");
        break;
    case DriverFixture::ReadOnly:
        MakeReadOnly(directory_ / "CT-VOICE.DRV");
        break;
    case DriverFixture::TooLargeForItsBlock:
        // file + 16 no longer fits the 16-bit size of its block
        WriteFile(directory_ / "CT-VOICE.DRV", std::vector<std::uint8_t>(65520, 0x90));
        // 65520 + 16 is 65536, one more than a 16-bit size can hold.
        break;
    }
    InitialiseVoiceUnit();
    const std::int32_t free_before = runtime::MemAvail();

    EXPECT_EQ(StartWithDoorLimits(), 0);
    EXPECT_EQ(TrimmedRow(1), "CT-VOICE.DRV not found.");
    EXPECT_EQ(TrimmedRow(2), "");
    // The message takes row 1 and an empty line row 2, which leaves the cursor on row 3.
    EXPECT_EQ(crt::WhereY(), 3);
    EXPECT_TRUE(voice_driver::Calls().empty());
    EXPECT_EQ(runtime::MemAvail(), free_before);
}

INSTANTIATE_TEST_SUITE_P(Driver, MissingDriverTest,
                         ::testing::Values(MissingDriverCase{"Missing", DriverFixture::Missing},
                                           MissingDriverCase{"ReadOnly", DriverFixture::ReadOnly},
                                           MissingDriverCase{"TooLarge", DriverFixture::TooLargeForItsBlock}),
                         [](const ::testing::TestParamInfo<MissingDriverCase>& info) {
                             return std::string(info.param.name);
                         });

struct InitCase {
    const char* name;
    // The value for HATCH_VOICE, which sets the status the driver answers with; decimal and 0x
    // forms are both used.
    const char* answer;
    const char* message;  // "" for none
    int rows_written;     // the message row, if any, and the empty line
};
void PrintTo(const InitCase& c, std::ostream* out) { *out << c.name; }


class DriverInitFailureTest : public VoiceTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(DriverInitFailureTest, WritesItsMessageAndEndsWithCodeZero) {
    const InitCase& c = GetParam();
    WriteFixtures({{0, 1000}});
    testsupport::SetSetting("HATCH_VOICE", c.answer);
    InitialiseVoiceUnit();

    EXPECT_EQ(StartWithDoorLimits(), 0);
    EXPECT_EQ(TrimmedRow(1), c.message);
    EXPECT_EQ(TrimmedRow(2), "");
    EXPECT_EQ(crt::WhereY(), 1 + c.rows_written);
    // The exit chain ran, but an uninitialised driver is not terminated.
    EXPECT_EQ(CalledFunctions(), (std::vector<std::uint16_t>{2, 3}));
    EXPECT_FALSE(VoiceUnit().DriverInitialised);
}

// Failure is decided by the low byte, but the message is chosen by the whole word. 257 is 0x0101:
// its low byte 1 fails, yet the word is not 1, so only the empty line is written and the cursor
// stands on row 2. 0xFF03 does the same with a low byte of 3.
INSTANTIATE_TEST_SUITE_P(
    Status, DriverInitFailureTest,
    ::testing::Values(InitCase{"VoiceCard", "1", "Driver Init Error: Voice card fails", 2},
                      InitCase{"InputOutput", "2", "Driver Init Error: I/O read/write fails", 2},
                      InitCase{"Dma", "3", "Driver Init Error: Interrupt for DMA fails", 2},
                      InitCase{"HighByteSet", "257", "", 1},
                      InitCase{"HighByteSetOnThree", "0xFF03", "", 1}),
    [](const ::testing::TestParamInfo<InitCase>& info) { return std::string(info.param.name); });

TEST_F(VoiceTest, StatusWithoutAFailingLowByteCountsAsSuccess) {
    WriteFixtures({{0, 1000}});
    testsupport::SetSetting("HATCH_VOICE", "0x0104");
    InitialiseVoiceUnit();
    ASSERT_EQ(StartWithDoorLimits(), -1);
    EXPECT_EQ(CalledFunctions(), (std::vector<std::uint16_t>{2, 3, 5}));
    EXPECT_TRUE(VoiceUnit().DriverInitialised);
}

// ---- The library file's faults -------------------------------------------------

struct LibraryFaultCase {
    const char* name;
    // The size the library file is cut to, measured against the index, which has to be complete.
    std::size_t library_bytes;
    bool read_only;
    int runtime_error;
};
void PrintTo(const LibraryFaultCase& c, std::ostream* out) { *out << c.name; }


class LibraryFaultTest : public VoiceTest, public ::testing::WithParamInterface<LibraryFaultCase> {};

// A library that exists but cannot be opened or read in full ends the program with a runtime
// error, unlike a missing one, which is passed over quietly.
TEST_P(LibraryFaultTest, EndsWithTheRuntimeErrorReport) {
    const LibraryFaultCase& c = GetParam();
    std::vector<std::uint8_t> library = LibraryBytes({{0, 1000}});
    library.resize(c.library_bytes);
    WriteFile(directory_ / "QUILLET.VOC", library);
    WriteFile(directory_ / "CT-VOICE.DRV", DriverBytes());
    if (c.read_only) MakeReadOnly(directory_ / "QUILLET.VOC");
    InitialiseVoiceUnit();

    EXPECT_EQ(StartWithDoorLimits(), c.runtime_error);
    const std::string report = "Runtime error " + std::to_string(c.runtime_error) + " at ";
    // Every row is searched, and only the start of the line is compared, so the test does not
    // depend on where the report lands or on the address after "at".
    bool reported = false;
    for (int row = 1; row <= 25; ++row) reported = reported || TrimmedRow(row).starts_with(report);
    EXPECT_TRUE(reported);
    EXPECT_TRUE(voice_driver::Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryFaultTest,
                         ::testing::Values(LibraryFaultCase{"OneByteShort", ClipIndexBytes - 1, false, 100},
                                           LibraryFaultCase{"Empty", 0, false, 100},
                                           LibraryFaultCase{"ReadOnly", ClipIndexBytes + 64, true, 5}),
                         [](const ::testing::TestParamInfo<LibraryFaultCase>& info) {
                             return std::string(info.param.name);
                         });

// The counterpart of the OneByteShort case: the index must be whole, but starting up needs no clip
// data behind it.
TEST_F(VoiceTest, LibraryOfExactlyTheIndexIsEnough) {
    std::vector<std::uint8_t> library = LibraryBytes({{0, 1000}});
    library.resize(ClipIndexBytes);
    WriteFile(directory_ / "QUILLET.VOC", library);
    WriteFile(directory_ / "CT-VOICE.DRV", DriverBytes());
    InitialiseVoiceUnit();
    ASSERT_EQ(StartWithDoorLimits(), -1);
    EXPECT_EQ(VoiceUnit().LargestClipBytes, 1000);
}

// Neither name matches the case used in the other tests, so on a case-sensitive file system an
// exact lookup would find neither file.
TEST_F(VoiceTest, FileNamesAreCaseBlind) {
    WriteFile(directory_ / "quillet.voc", LibraryBytes({{0, 1000}}));
    WriteFile(directory_ / "Ct-Voice.Drv", DriverBytes());
    InitialiseVoiceUnit();
    ASSERT_EQ(StartWithDoorLimits(), -1);
    EXPECT_TRUE(VoiceUnit().DriverInitialised);
}

// ---- The exit chain ------------------------------------------------------------

TEST_F(VoiceTest, ExitProcedureAloneCallsNothingAndHandsOn) {
    // The fake goes in before InitialiseVoiceUnit, so the unit finds it as the procedure to hand
    // on to. Installed afterwards, it would run ahead of StopVoiceClips.
    SavedBeforeVoice = runtime::ExitProc();
    runtime::SetExitProc(FakeRuntimeExit);
    InitialiseVoiceUnit();
    EXPECT_EQ(runtime::ExitProc(), &StopVoiceClips);

    EXPECT_EQ(HaltProgram(), 0);
    // The clips were never started, so there is no initialised driver to terminate.
    EXPECT_TRUE(voice_driver::Calls().empty());
    EXPECT_EQ(ExitLog, (std::vector<std::string>{"runtime"}));
}

// The procedure installed last runs first. Installing the runtime's fake, then the voice unit,
// then the door's fake therefore gives the order door, voice, runtime at the end.
TEST_F(VoiceTest, TerminatesTheDriverAfterTheDoorsExitProcedure) {
    WriteFixtures({{0, 1000}});
    SavedBeforeVoice = runtime::ExitProc();
    runtime::SetExitProc(FakeRuntimeExit);
    InitialiseVoiceUnit();
    SavedBeforeDoor = runtime::ExitProc();
    runtime::SetExitProc(FakeDoorExit);
    ASSERT_EQ(StartWithDoorLimits(), -1);

    EXPECT_EQ(HaltProgram(), 0);
    EXPECT_EQ(ExitLog, (std::vector<std::string>{"door", "runtime"}));
    // Three calls had been made when the door's procedure ran and four are recorded at the end, so
    // function 9, which terminates the driver, came after it.
    EXPECT_EQ(DriverCallsWhenDoorExited, 3u);
    EXPECT_EQ(CalledFunctions(), (std::vector<std::uint16_t>{2, 3, 5, 9}));
    const voice_driver::Call& terminate = voice_driver::Calls().back();
    EXPECT_TRUE(terminate.entered);
    EXPECT_EQ(terminate.registers.ax, 0);
    EXPECT_FALSE(voice_driver::Initialised());
}

}  // namespace
