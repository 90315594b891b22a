// TERM for the length of a test: what the runner had is back afterwards,
// set or unset. Load reads a terminal type's strings as the console does.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/terminal/terminal_strings.h"

namespace testsupport {

class TerminalTypeScope {
public:
    TerminalTypeScope() {
        if (const char* term = getenv("TERM")) saved_ = term;
    }
    ~TerminalTypeScope() {
        if (saved_) {
            setenv("TERM", saved_->c_str(), 1);
        } else {
            unsetenv("TERM");
        }
    }
    TerminalTypeScope(const TerminalTypeScope&) = delete;
    TerminalTypeScope& operator=(const TerminalTypeScope&) = delete;

    void Use(const char* terminal_type) { setenv("TERM", terminal_type, 1); }

    // The strings of the terminal type, written to nowhere; false with the
    // problem when the system has no usable entry.
    bool Load(const char* terminal_type, terminal_strings::Strings& strings, std::string& problem) {
        Use(terminal_type);
        const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const bool loaded = terminal_strings::Load(fd, strings, problem);
        if (fd >= 0) close(fd);
        return loaded;
    }

private:
    std::optional<std::string> saved_;
};

}  // namespace testsupport
