// The door log's line for a file that did not open, from the DOS layer's
// record of the last failed open.
#include "kit/open_failure.h"

#include "platform/host/door_log.h"
#include "platform/rtl/dos.h"

std::string LastOpenFailureText() {
    const dos::HostFailure failure = dos::LastHostFailure();
    return door_log::Quoted(failure.path) + ": " + failure.reason;
}

void LogOpenFailure(std::string_view what, std::string_view name) {
    if (!door_log::IsOpen()) return;
    door_log::Write(std::string(what) + " " + door_log::Quoted(name) + " not opened: " + LastOpenFailureText());
}
