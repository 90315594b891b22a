// What the sysop reads about the environment, held to the settings table:
// --help, the manual page's ENVIRONMENT and README's Environment section
// each name every variable of the table, and README's table documents no
// HATCH_ variable the program does not read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "door/host_help.h"
#include "platform/host/settings.h"

namespace {

std::string SourceFile(const char* relative) {
    std::ifstream file(std::filesystem::path(GIFSPECT_SOURCE_DIR) / relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text from the line that starts with heading to the next line that
// starts with next (or the end); empty when there is no such heading.
std::string Section(const std::string& text, const std::string& heading, const std::string& next) {
    const std::size_t start = text.find("\n" + heading + "\n");
    if (start == std::string::npos) return {};
    const std::size_t end = text.find("\n" + next, start + heading.size() + 2);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A numbered setting's entry names the range of its ports, HATCH_COM1 to
// HATCH_COM4; any other names its variable.
struct Document {
    const char* name;
    std::string environment;  // the part that lists the variables
    std::string (*entry)(const std::string& first, const std::string& last);
};

// "  HATCH_LOG      a file ..." and "  HATCH_COM1..HATCH_COM4  a serial ...".
std::string HelpEntry(const std::string& first, const std::string& last) {
    return "\n  " + (first == last ? first : first + ".." + last) + " ";
}

// A term of the manual's list on a line of its own: "*HATCH_LOG*".
std::string ManualEntry(const std::string& first, const std::string& last) {
    return "\n*" + (first == last ? first : first + "* .. *" + last) + "*\n";
}

// The first cell of a row of README's table: "| `HATCH_LOG` |".
std::string ReadmeEntry(const std::string& first, const std::string& last) {
    return "\n| `" + (first == last ? first : first + "` .. `" + last) + "` |";
}

std::vector<Document> Documents() {
    return {
        {"Help", Section(HelpText(), "Environment:", "\n"), HelpEntry},
        {"ManualPage", Section(SourceFile("doc/gifspect.1.scd"), "# ENVIRONMENT", "# "), ManualEntry},
        {"Readme", Section(SourceFile("README.md"), "## Environment", "## "), ReadmeEntry},
    };
}

class SettingsDocumentTest : public ::testing::TestWithParam<std::size_t> {
protected:
    Document document_ = Documents()[GetParam()];
};

TEST_P(SettingsDocumentTest, NamesEverySettingOfTheTable) {
    ASSERT_FALSE(document_.environment.empty()) << document_.name << " has no environment section";
    for (const settings::Setting& setting : settings::Table()) {
        const std::vector<std::string> variables = settings::Variables(setting);
        EXPECT_NE(document_.environment.find(document_.entry(variables.front(), variables.back())), std::string::npos)
            << document_.name << " has no entry for " << setting.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, SettingsDocumentTest, ::testing::Range<std::size_t>(0, Documents().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(Documents()[info.param].name);
                         });

// Each row of README's table that documents a HATCH_ variable documents a
// setting of the table, so a setting cannot be written up and never read.
TEST(ReadmeEnvironmentTest, DocumentsNoVariableOutsideTheTable) {
    const std::string section = Section(SourceFile("README.md"), "## Environment", "## ");
    const std::regex row_variable("(?:\n\\| |\\.\\. )`(HATCH_[A-Z0-9_]*)`");
    int documented = 0;
    for (std::sregex_iterator it(section.begin(), section.end(), row_variable), end; it != end; ++it) {
        EXPECT_TRUE(settings::IsVariable((*it)[1].str())) << (*it)[1].str() << " is in README but no setting";
        ++documented;
    }
    EXPECT_GE(documented, static_cast<int>(settings::Table().size()));
}

}  // namespace
