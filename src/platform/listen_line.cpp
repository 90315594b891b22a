// The listener of a listen: line: bind, one accept in slices of a second
// with the owner called back between them, then the caller's telnet line.
#include "platform/listen_line.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket_line.h"

namespace host_line {
namespace {

// A signal ends the wait at once (poll gives EINTR, and the owner serves it
// in its call back); the slice only bounds how long the owner goes unasked,
// so a door waiting for its caller wakes once a second.
constexpr int kAcceptSlice_ms = 1000;

}  // namespace

std::unique_ptr<HostLine> AnswerOneCaller(const std::string& host, std::uint16_t port, OpeningEvents& events,
                                          std::string& problem) {
    const std::string where = host + ":" + std::to_string(port);
    const int listen_fd = OpenStreamSocket(host, port, SocketRole::Listen, "cannot listen on " + where, problem);
    if (listen_fd < 0) return nullptr;
    events.Waiting("waiting for a telnet caller on " + where);
    int caller_fd = -1;
    while (caller_fd < 0) {
        pollfd entry{listen_fd, POLLIN, 0};
        if (poll(&entry, 1, kAcceptSlice_ms) > 0) caller_fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        events.StillWaiting();
    }
    close(listen_fd);
    return std::make_unique<TelnetLine>(caller_fd, Telnet::Negotiate);
}

}  // namespace host_line
