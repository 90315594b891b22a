// The listener of a listen: line: bind, one accept once the owner's wait
// finds a caller there, then the caller's telnet line.
#include "platform/host/listen_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/host/socket_line.h"

namespace host_line {

std::unique_ptr<HostLine> AnswerOneCaller(const std::string& host, std::uint16_t port, OpeningEvents& events,
                                          std::string& problem) {
    const std::string where = host + ":" + std::to_string(port);
    const int listen_fd = OpenStreamSocket(host, port, SocketRole::Listen, "cannot listen on " + where, problem);
    if (listen_fd < 0) return nullptr;
    // A caller who gives up between the wait and the accept leaves nothing
    // to accept: the accept must not wait for the next one.
    fcntl(listen_fd, F_SETFL, fcntl(listen_fd, F_GETFL) | O_NONBLOCK);
    events.Waiting("waiting for a telnet caller on " + where);
    int caller_fd = -1;
    while (caller_fd < 0) {
        if (events.AwaitInput(listen_fd)) caller_fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    close(listen_fd);
    return std::make_unique<TelnetLine>(caller_fd, Telnet::Negotiate);
}

}  // namespace host_line
