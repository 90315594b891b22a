// The README's recipes, end to end. Each board's command line is taken from
// README.md as the sysop reads it (the fenced block after its
// "<!-- recipe: NAME -->" mark), run the way that board runs it, with the
// door as `cmake --install` lays it out and the drop files those boards
// really wrote (tests/fixtures/shared/samples/dropfiles). The README's paths
// stand for this test's own: /usr/bin/gifspect and /usr/share/doc/gifspect
// for the installed prefix, /srv/bbs for a fresh directory; nothing else of
// a recipe is changed. Each serves a lookup session: the first picture,
// named by the start script, a second one found along the directory list, a
// clean end, and the call in the log with the node the drop file gives.
#include "door_screen.h"
#include "harness.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

const std::string kFirstRow = ResultRow("FIRST.GIF", 256, 320, 200, 1234);
const std::string kSecondRow = ResultRow("SECOND.GIF", 16, 64, 48, 99);

// Where the README's recipes put the door's files.
constexpr char kReadmeRoot[] = "/srv/bbs";
constexpr char kReadmeDoorDirectory[] = "/srv/bbs/doors/gifspect";
constexpr char kReadmeStartScript[] = "/srv/bbs/doors/gifspect/gifspect.sh";

// What a real client sends after a board offered it character mode, and
// what it sends of its own: the door finds them in the caller's stream.
// Answers to WILL ECHO and WILL SUPPRESS-GO-AHEAD, then WILL NAWS with the
// window size and WILL TERMINAL-TYPE.
constexpr char kClientNegotiationBytes[] =
    "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0\xFF\xFB\x18";
const std::string kClientNegotiation(kClientNegotiationBytes, sizeof kClientNegotiationBytes - 1);

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

const std::string& Readme() {
    static const std::string text = FileBytes(std::filesystem::path(GIFSPECT_SOURCE_DIR) / "README.md");
    return text;
}

std::string RecipeMark(const std::string& name) { return "<!-- recipe: " + name + " -->\n"; }

// The fenced block right after the recipe's mark, without its fences.
std::string RecipeBlock(const std::string& name) {
    const std::string& readme = Readme();
    const std::size_t mark = readme.find(RecipeMark(name));
    if (mark == std::string::npos) {
        ADD_FAILURE() << "README has no recipe " << name;
        return {};
    }
    const std::size_t fence = mark + RecipeMark(name).size();
    const std::size_t body = readme.find('\n', fence);
    const std::size_t end = readme.find("\n```", body);
    if (readme.compare(fence, 3, "```") != 0 || body == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "README's recipe " << name << " is not followed by a fenced block";
        return {};
    }
    return readme.substr(body + 1, end - body);
}

// The README's section (from its heading to the next) that holds a recipe.
std::string SectionOf(const std::string& name) {
    const std::string& readme = Readme();
    const std::size_t mark = readme.find(RecipeMark(name));
    if (mark == std::string::npos) return {};
    const std::size_t start = readme.rfind("\n#", mark);
    const std::size_t end = readme.find("\n#", mark);
    return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The value of a board's setting in a recipe: "Command Line   VALUE".
std::string Field(const std::string& block, const std::string& label) {
    std::istringstream lines(block);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label, 0) != 0) continue;
        const std::size_t value = line.find_first_not_of(' ', label.size());
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    ADD_FAILURE() << "no " << label << " in\n" << block;
    return {};
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The row the lookup shows for a picture file, from its own header.
std::string RowOf(const std::filesystem::path& picture) {
    const std::string bytes = FileBytes(picture);
    EXPECT_GE(bytes.size(), 11u) << picture;
    if (bytes.size() < 11) return {};
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    return ResultRow(picture.filename().string(), 2 << (byte(10) & 7), byte(6) | byte(7) << 8,
                     byte(8) | byte(9) << 8, static_cast<long>(bytes.size()));
}

// What the caller looks up: the first picture's row, a name to type and
// its row.
struct Lookup {
    std::string first_row;
    std::string second_name;
    std::string second_row;
};
const Lookup kBoardLookup{kFirstRow, "SECOND.GIF", kSecondRow};

class RecipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::is_regular_file(installed_ / "bin/gifspect"))
            << "no installed door under " << installed_;
        std::filesystem::create_directories(Here(kReadmeDoorDirectory));
        std::filesystem::create_directories(Here("/srv/bbs/gifs"));
        std::ofstream(Here("/srv/bbs/gifs/FIRST.GIF"), std::ios::binary)
            << GifHeader(GifVersion::Gif87a, 320, 200, 0xF7, 1234);
        std::ofstream(Here("/srv/bbs/gifs/SECOND.GIF"), std::ios::binary)
            << GifHeader(GifVersion::Gif87a, 64, 48, 0x83, 99);
        const std::filesystem::path script = Here(kReadmeStartScript);
        std::ofstream(script, std::ios::binary) << Installed(RecipeBlock("start-script"));
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    // A README path as this test has it.
    std::string Installed(std::string text) const {
        ReplaceAll(text, "/usr/bin/gifspect", (installed_ / "bin/gifspect").string());
        ReplaceAll(text, "/usr/share/doc/gifspect", (installed_ / "share/doc/gifspect").string());
        ReplaceAll(text, kReadmeRoot, root_.Path().string());
        return text;
    }
    std::filesystem::path Here(const std::string& readme_path) const { return Installed(readme_path); }

    // The sysop's set-up for the board's recipe: the installed example
    // gifspect.ctl with the BBSTYPE the recipe's section names, and the
    // drop files the board wrote in the node's directory.
    std::filesystem::path SetUpBoard(const std::string& recipe, const std::string& bbs_type,
                                     const std::vector<std::string>& drop_files) {
        EXPECT_NE(SectionOf(recipe).find("gifspect.ctl `BBSTYPE " + bbs_type + "`"), std::string::npos)
            << "README's section of " << recipe << " does not name BBSTYPE " << bbs_type;
        const std::string example = FileBytes(installed_ / "share/doc/gifspect/examples/gifspect.ctl");
        EXPECT_NE(example.find("\nBBSTYPE "), std::string::npos);
        std::ofstream(Here(kReadmeDoorDirectory) / "gifspect.ctl", std::ios::binary)
            << std::regex_replace(example, std::regex("\nBBSTYPE [A-Z0-9]+"), "\nBBSTYPE " + bbs_type);
        const std::filesystem::path node = root_.Path() / "board" / "node1";
        std::filesystem::create_directories(node);
        const std::filesystem::path samples = std::filesystem::path(GIFSPECT_SHARED_DIR) / "samples/dropfiles";
        for (const std::string& sample : drop_files) {
            const std::filesystem::path from = samples / sample;
            EXPECT_TRUE(std::filesystem::is_regular_file(from)) << from;
            std::filesystem::copy_file(from, node / from.filename());
        }
        return node;
    }

    // The log the start script names: the call is there with its node.
    void ExpectTheCallLogged(int node) const {
        std::smatch log_setting;
        const std::string script = FileBytes(Here(kReadmeStartScript));
        ASSERT_TRUE(std::regex_search(script, log_setting, std::regex("HATCH_LOG=(\\S+)"))) << script;
        const std::string log = FileBytes(log_setting[1].str());
        const std::regex start_of_the_call(" node " + std::to_string(node) + " \\[[0-9]+\\] start, caller ");
        EXPECT_TRUE(std::regex_search(log, start_of_the_call)) << log;
        EXPECT_NE(log.find("picture \"SECOND.GIF\""), std::string::npos) << log;
        EXPECT_NE(log.find("end, exit code 0"), std::string::npos) << log;
    }

    // A lookup session as the caller sees it: wait_for reads the caller's
    // screen until the condition holds, type sends the caller's keys. With
    // erase, the caller corrects a typing mistake with DEL (127), which
    // Linux's telnet and PuTTY send for Backspace.
    void ExpectALookupSession(const std::function<bool(const std::function<bool(const VirtualScreen&)>&)>& wait_for,
                              const std::function<void(const std::string&)>& type, const VirtualScreen& caller,
                              const std::string& enter, bool erase = false, const Lookup& lookup = kBoardLookup) {
        ASSERT_TRUE(wait_for([&](const VirtualScreen& screen) {
            return screen.RowText(4) == lookup.first_row && PromptWaitsWithCursorInField(screen);
        })) << caller.Dump();
        const std::string& name = lookup.second_name;
        type((erase ? name.substr(0, 4) + "X\x7F" + name.substr(4) : name) + enter);
        ASSERT_TRUE(wait_for([&](const VirtualScreen& screen) {
            return screen.RowText(5) == lookup.second_row && PromptWaitsWithCursorInField(screen);
        })) << caller.Dump();
        EXPECT_EQ(caller.RowText(kErrorRow), "") << caller.Dump();
        // The title replaced what stood on the screen before (the credits).
        EXPECT_FALSE(caller.Contains("door core")) << caller.Dump();
    }

    // A real telnet client as the caller; it quits with its own command.
    void ExpectALookupSessionOnTelnet(TerminalProcess& telnet, DoorProcess& door, const Lookup& lookup = kBoardLookup) {
        const auto wait_for = [&](const std::function<bool(const VirtualScreen&)>& condition) {
            return door.WaitUntil([&] {
                telnet.ReadAvailable();
                return condition(telnet.Screen());
            });
        };
        ExpectALookupSession(wait_for, [&](const std::string& keys) { telnet.SendKeys(keys); }, telnet.Screen(), "\r",
                             false, lookup);
        telnet.SendKeys("\x1d");
        ASSERT_TRUE(wait_for([](const VirtualScreen& screen) { return screen.Contains("telnet>"); }))
            << telnet.Describe();
        telnet.SendKeys("quit\r");
        EXPECT_EQ(door.WaitForExit(), 0) << door.Describe();
    }

    // The door's own socket-pair caller behind a board that negotiated
    // telnet: the harness reads its screen, and the caller ends the lookup.
    void ExpectALookupSessionWithTheHarnessCaller(DoorProcess& door, const std::string& enter) {
        ExpectALookupSession([&](const auto& condition) { return door.WaitForCaller(condition); },
                             [&](const std::string& keys) { door.SendAsCaller(keys); }, door.Caller(), enter);
        door.SendAsCaller(enter);
        EXPECT_EQ(door.WaitForExit(), 0) << door.Describe();
    }

    // A caller on the board's pseudo-terminal, the door's standard input and
    // output; the board decoded telnet, so the caller's DEL arrives raw.
    void ExpectALookupSessionOnThePseudoTerminal(TerminalProcess& door) {
        ASSERT_TRUE(door.Started());
        const auto wait_for = [&](const std::function<bool(const VirtualScreen&)>& condition) {
            return door.WaitUntil([&] { return condition(door.Screen()); });
        };
        ExpectALookupSession(wait_for, [&](const std::string& keys) { door.SendKeys(keys); }, door.Screen(), "\r",
                             true);
        door.SendKeys("\r");
        EXPECT_EQ(door.WaitForExit(), 0) << door.Describe();
    }

    // A board that took a telnet caller and offered it character mode, as
    // boards do before they hand the socket over.
    int TelnetCallerOfTheBoard(LoopbackListener& board, std::unique_ptr<TerminalProcess>& telnet) {
        TerminalOptions options;
        options.command = {"telnet", "127.0.0.1", std::to_string(board.Port())};
        telnet = std::make_unique<TerminalProcess>(std::move(options));
        const int caller = board.Accept([&](const std::function<bool()>& condition) {
            return telnet->WaitUntil(condition);
        });
        if (caller >= 0) {
            const std::string will_echo_and_suppress_go_ahead = "\xFF\xFB\x01\xFF\xFB\x03";
            EXPECT_EQ(send(caller, will_echo_and_suppress_go_ahead.data(), will_echo_and_suppress_go_ahead.size(), 0),
                      static_cast<ssize_t>(will_echo_and_suppress_go_ahead.size()));
        }
        return caller;
    }

    // A DOOR32.SYS door: the board's telnet caller's socket handed over as
    // the descriptor the drop file names, the command as the board runs it.
    void ExpectTheDoor32SocketServed(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::filesystem::path& directory, int descriptor) {
        LoopbackListener board;
        std::unique_ptr<TerminalProcess> telnet;
        const int caller = TelnetCallerOfTheBoard(board, telnet);
        ASSERT_GE(caller, 0) << telnet->Describe();
        DoorOptions options;
        options.program = program;
        options.arguments = arguments;
        options.working_directory = directory;
        options.handed_over_socket = caller;
        options.caller_descriptor = descriptor;
        options.caller_wiring = CallerWiring::NotWired;
        DoorProcess door(std::move(options));
        close(caller);  // the board's copy; the door holds the call now
        ExpectALookupSessionOnTelnet(*telnet, door);
    }

    // A shell command line as a board that starts its doors through
    // /bin/sh runs it, in the board's own directory.
    TerminalOptions OnTheBoardsPseudoTerminal(const std::string& command_line) const {
        TerminalOptions options;
        options.command = {"/bin/sh", "-c", command_line};
        options.working_directory = root_.Path();
        return options;
    }

    const std::filesystem::path installed_{GIFSPECT_INSTALLED_PREFIX};
    TempDirectory root_;
};

// --- Synchronet 3.22a --------------------------------------------------------------------

// Synchronet cuts a command line at 100 characters without a word: the
// line as README writes it must fit with room for a node directory such
// as /home/bbs/sbbs/node12/ and more.
void ExpectSynchronetKeepsItWhole(const std::string& command_line) {
    std::string with_a_long_node_directory = command_line;
    ReplaceAll(with_a_long_node_directory, "%n", std::string(40, 'n'));
    EXPECT_LE(with_a_long_node_directory.size(), 100u) << command_line;
}

// Synchronet runs a command line without shell characters itself, split at
// blanks, after it has expanded its codes.
std::vector<std::string> AsSynchronetRunsIt(const std::string& command_line, const std::string& node_directory) {
    EXPECT_EQ(command_line.find_first_of("<>|;\"'$"), std::string::npos) << command_line;
    std::string expanded = command_line;
    ReplaceAll(expanded, "%n", node_directory + "/");
    return Words(expanded);
}

TEST_F(RecipeTest, SynchronetSocketWithDoor32Sys) {
    const std::string recipe = RecipeBlock("synchronet-socket");
    const std::filesystem::path node = SetUpBoard("synchronet-socket", "DOOR32", {"synchronet/DOOR32.SYS"});
    ExpectSynchronetKeepsItWhole(Field(recipe, "Command Line"));
    const std::vector<std::string> command =
        AsSynchronetRunsIt(Installed(Field(recipe, "Command Line")), node.string());
    ASSERT_FALSE(command.empty());
    // This DOOR32.SYS names socket 13.
    ExpectTheDoor32SocketServed(command[0], {command.begin() + 1, command.end()},
                                Installed(Field(recipe, "Start-up Dir")), 13);
    ExpectTheCallLogged(1);
}

// Synchronet runs a standard I/O door on a pseudo-terminal and passes what
// the door writes on standard error on to the caller: there must be none
// of the console's text.
TEST_F(RecipeTest, SynchronetStandardIoWithChainTxt) {
    const std::string recipe = RecipeBlock("synchronet-stdio");
    const std::filesystem::path node = SetUpBoard("synchronet-stdio", "WWIV", {"synchronet/CHAIN.TXT"});
    ExpectSynchronetKeepsItWhole(Field(recipe, "Command Line"));
    const std::vector<std::string> command =
        AsSynchronetRunsIt(Installed(Field(recipe, "Command Line")), node.string());
    ASSERT_FALSE(command.empty());
    const std::filesystem::path standard_error = root_.Path() / "standard-error";
    TerminalOptions options;
    options.command = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\" 2>" + Quoted(standard_error.string()),
                       Installed(Field(recipe, "Start-up Dir"))};
    options.command.insert(options.command.end(), command.begin(), command.end());
    TerminalProcess door(std::move(options));
    ExpectALookupSessionOnThePseudoTerminal(door);
    EXPECT_EQ(FileBytes(standard_error), "");
    ExpectTheCallLogged(1);
}

// --- Mystic --------------------------------------------------------------------------------

TEST_F(RecipeTest, MysticDoor32) {
    const std::filesystem::path node = SetUpBoard("mystic", "DOOR32", {});
    // Mystic's layout, from the DOOR32 specification's own example (socket 5).
    std::filesystem::copy_file(std::filesystem::path(GIFSPECT_SOURCE_DIR) / "tests/fixtures/boards/mystic/door32.sys",
                               node / "door32.sys");
    std::string data = Installed(Field(RecipeBlock("mystic"), "Data"));
    ReplaceAll(data, "%P", node.string() + "/");
    ExpectTheDoor32SocketServed("/bin/sh", {"-c", data}, root_.Path(), 5);
    ExpectTheCallLogged(1);
}

// --- ENiGMA½: its loopback door server, reached with tcp: -------------------------------

struct EnigmaDoor {
    std::string program;
    std::vector<std::string> arguments;
    std::string directory;
};

// menu.hjson's cmd, args and cwd, with the board's codes expanded.
EnigmaDoor AsEnigmaRunsIt(const std::string& config, const std::filesystem::path& node, int server_port) {
    EnigmaDoor door{Field(config, "    cmd:"), {}, Field(config, "    cwd:")};
    std::string arguments = Field(config, "    args:");
    ReplaceAll(arguments, "{dropFileDir}", node.string());
    ReplaceAll(arguments, "{srvPort}", std::to_string(server_port));
    const std::regex quoted("\"([^\"]*)\"");
    for (std::sregex_iterator it(arguments.begin(), arguments.end(), quoted), end; it != end; ++it) {
        door.arguments.push_back((*it)[1].str());
    }
    return door;
}

struct EnigmaCase {
    std::string label;
    std::string recipe;  // the lines that differ from the plain recipe
    ByteStream caller_stream;
    std::string board_setting;  // what menu.hjson must also say
};

void PrintTo(const EnigmaCase& c, std::ostream* out) { *out << c.label; }

class EnigmaRecipeTest : public RecipeTest, public ::testing::WithParamInterface<EnigmaCase> {};

// Its DOOR32.SYS hands over no descriptor (handle -1); the door connects to
// the server the board opened for it, which relays the caller.
TEST_P(EnigmaRecipeTest, ServesTheCallerThroughTheDoorServer) {
    std::string config = RecipeBlock("enigma");
    if (!GetParam().recipe.empty()) {
        const std::string changed = RecipeBlock(GetParam().recipe);
        std::smatch old_arguments;
        ASSERT_TRUE(std::regex_search(config, old_arguments, std::regex("    args:[^\n]*")));
        config.replace(old_arguments.position(0), old_arguments.length(0), "    args: " + Field(changed, "    args:"));
        EXPECT_NE(changed.find(GetParam().board_setting), std::string::npos) << changed;
    }
    const std::filesystem::path node = SetUpBoard("enigma", "DOOR32", {"enigma/door32.sys", "enigma/DOOR.SYS"});
    LoopbackListener door_server;
    const EnigmaDoor command = AsEnigmaRunsIt(Installed(config), node, door_server.Port());
    DoorOptions options;
    options.program = command.program;
    options.arguments = command.arguments;
    options.working_directory = command.directory;
    options.caller_stream = GetParam().caller_stream;
    DoorProcess door(std::move(options));
    const int caller = door_server.Accept([&](const std::function<bool()>& condition) {
        return door.WaitUntil(condition);
    });
    ASSERT_GE(caller, 0) << door.Describe();
    door.AttachCaller(caller);
    if (GetParam().caller_stream == ByteStream::AnsiBbsOverTelnet) door.SendAsCaller(kClientNegotiation);
    ExpectALookupSessionWithTheHarnessCaller(door, "\r\n");
    ExpectTheCallLogged(2);
}

INSTANTIATE_TEST_SUITE_P(Callers, EnigmaRecipeTest,
                         ::testing::Values(EnigmaCase{"AnsiBbsTerminal", "", ByteStream::AnsiBbsOverTelnet, ""},
                                           EnigmaCase{"Utf8Terminal", "enigma-utf8", ByteStream::Utf8Caller,
                                                      "encoding: utf8"}),
                         [](const ::testing::TestParamInfo<EnigmaCase>& info) { return info.param.label; });

// --- WWIV 5: a chain through the start script -------------------------------------------

const std::vector<std::string> kWwivDropFiles = {"wwiv5/chain.txt", "wwiv5/door.sys", "wwiv5/door32.sys",
                                                 "wwiv5/dorinfo1.def", "wwiv5/pcboard.sys", "wwiv5/callinfo.bbs"};

// The chain editor keeps 79 characters of a Filename: the line as README
// writes it must fit.
void ExpectTheChainEditorKeepsItWhole(const std::string& filename) { EXPECT_LE(filename.size(), 79u) << filename; }

// WWIV runs a Filename through the shell with its codes expanded.
std::string AsWwivRunsIt(const std::string& filename, const std::filesystem::path& node, int socket) {
    std::string expanded = filename;
    ReplaceAll(expanded, "%I", node.string());
    ReplaceAll(expanded, "%H", std::to_string(socket));
    return expanded;
}

// The caller's socket inherited as %H; DOOR.SYS gives this node, 2.
TEST_F(RecipeTest, Wwiv5ChainOnTheCallersSocket) {
    const std::filesystem::path node = SetUpBoard("wwiv-socket", "DOORSYS", kWwivDropFiles);
    const std::string filename = Field(RecipeBlock("wwiv-socket"), "Filename");
    ExpectTheChainEditorKeepsItWhole(filename);
    constexpr int kSocket = 5;
    DoorOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", AsWwivRunsIt(Installed(filename), node, kSocket)};
    options.working_directory = root_.Path();
    options.caller_line = true;
    options.caller_descriptor = kSocket;
    options.caller_wiring = CallerWiring::NotWired;
    options.caller_stream = ByteStream::AnsiBbsOverTelnet;
    DoorProcess door(std::move(options));
    door.SendAsCaller(kClientNegotiation);
    // A telnet client's Enter in character mode: CR NUL.
    ExpectALookupSessionWithTheHarnessCaller(door, std::string("\r\0", 2));
    // No console was drawn on the terminal the board runs on.
    EXPECT_FALSE(door.Console().EverShownRow(kFirstRow)) << door.Console().Dump();
    ExpectTheCallLogged(2);
}

TEST_F(RecipeTest, Wwiv5ChainOnStandardIo) {
    const std::filesystem::path node = SetUpBoard("wwiv-stdio", "DOORSYS", kWwivDropFiles);
    const std::string filename = Field(RecipeBlock("wwiv-stdio"), "Filename");
    ExpectTheChainEditorKeepsItWhole(filename);
    TerminalProcess door(OnTheBoardsPseudoTerminal(AsWwivRunsIt(Installed(filename), node, -1)));
    ExpectALookupSessionOnThePseudoTerminal(door);
    ExpectTheCallLogged(2);
}

// --- Envy and Talisman: DOOR.SYS on the board's pseudo-terminal -----------------------

TEST_F(RecipeTest, EnvyDoorSysOnStandardIo) {
    const std::filesystem::path node = SetUpBoard(
        "envy", "DOORSYS", {"envy/door.sys", "envy/door32.sys", "envy/chain.txt", "envy/dorinfo1.def"});
    std::string command = Installed(RecipeBlock("envy"));
    ReplaceAll(command, "NODEDIR", node.string());
    TerminalProcess door(OnTheBoardsPseudoTerminal(command));
    ExpectALookupSessionOnThePseudoTerminal(door);
    ExpectTheCallLogged(1);
}

// --- The try-out: a plain listen: and Linux's telnet ----------------------------------

// The sysop's lines, run in a shell on the console, the port a free one;
// the caller is Linux's telnet in a UTF-8 terminal, which ignores form feed.
TEST_F(RecipeTest, TryOutWithLinuxTelnet) {
    const int port = LoopbackListener().Port();  // free now: the door listens there
    std::string sysop_lines;
    std::string caller_line;
    std::istringstream lines(Installed(RecipeBlock("try-out")));
    for (std::string line; std::getline(lines, line);) {
        ReplaceAll(line, "2323", std::to_string(port));
        (line.rfind("telnet ", 0) == 0 ? caller_line : sysop_lines) += line + "\n";
    }
    DoorOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", sysop_lines};
    options.working_directory = root_.Path();
    DoorProcess door(std::move(options));
    ASSERT_TRUE(door.WaitForConsoleText("waiting for a telnet caller on 127.0.0.1:" + std::to_string(port)))
        << door.Describe();
    TerminalOptions telnet_options;
    telnet_options.command = Words(caller_line.substr(0, caller_line.find('#')));
    telnet_options.stream = ByteStream::Utf8Caller;
    TerminalProcess telnet(std::move(telnet_options));
    ASSERT_TRUE(telnet.Started());
    const std::filesystem::path examples = installed_ / "share/doc/gifspect/examples";
    ExpectALookupSessionOnTelnet(telnet, door,
                                 {RowOf(examples / "SUNSET.GIF"), "BOARDS.GIF", RowOf(examples / "BOARDS.GIF")});
    EXPECT_FALSE(telnet.Screen().Contains("Escape character is")) << telnet.Screen().Dump();
}

// --- What the sysop is told: every key in --help and the manual ---------------------

// The keys of the example gifspect.ctl, which lists every key. (The HATCH_
// variables are held to the settings table by the door's unit tests.)
std::vector<std::string> EveryKeyName() {
    std::vector<std::string> names;
    const std::string example = FileBytes(std::filesystem::path(GIFSPECT_SOURCE_DIR) / "examples/gifspect.ctl");
    const std::regex key_line("\n;?([A-Z0-9]+)( [^\n]*)?(?=\n)");
    for (std::sregex_iterator it(example.begin(), example.end(), key_line), end; it != end; ++it) {
        names.push_back((*it)[1].str());
    }
    return names;
}

TEST(KeyNames, EveryOneIsInTheHelpAndTheManual) {
    const std::vector<std::string> names = EveryKeyName();
    ASSERT_GE(names.size(), 26u);
    DoorOptions options;
    options.arguments = {"--help"};
    const PlainRun run = RunWithoutTerminal(options);
    ASSERT_EQ(run.exit_code, 0) << run.standard_error;
    const std::string manual = FileBytes(std::filesystem::path(GIFSPECT_SOURCE_DIR) / "doc/gifspect.1.scd");
    for (const std::string& name : names) {
        EXPECT_NE(run.standard_output.find(name), std::string::npos) << name << " is not in --help";
        EXPECT_NE(manual.find("*" + name + "*"), std::string::npos) << name << " is not in the manual";
    }
}

}  // namespace
}  // namespace e2e
