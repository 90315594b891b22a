// TERM for the length of a test: what the runner had is back afterwards,
// set or unset.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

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

private:
    std::optional<std::string> saved_;
};

}  // namespace testsupport
