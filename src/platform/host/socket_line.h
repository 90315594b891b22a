// Host lines on TCP sockets: a connection the door makes (tcp:), and the
// telnet line that carries a telnet caller on any socket (listen:, and fd:
// or tcp: with the telnet option); the socket set-up they and the listener
// share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/stream_line.h"
#include "platform/host/telnet.h"

namespace host_line {

// Whether a socket speaks telnet, and who opens the negotiation. A socket a
// board hands over has been negotiated already: the door only answers there,
// unless asked to negotiate too.
enum class Telnet : std::uint8_t { Off, AnswerOnly, Negotiate };

// One telnet caller on a connected socket: decodes what the caller sends,
// answers its negotiation and escapes what the door sends; with Negotiate it
// first asks for character mode with the door echoing.
class TelnetLine final : public StreamLine {
public:
    TelnetLine(int socket_fd, Telnet telnet);

protected:
    void Received(const std::uint8_t* data, std::size_t size) override;
    void Queue(std::uint8_t byte) override;
    bool CodesOutput() const override { return true; }

private:
    telnet::Decoder decoder_;
    std::vector<std::uint8_t> scratch_data_;
    std::vector<std::uint8_t> scratch_replies_;
};

enum class SocketRole : std::uint8_t { Connect, Listen };

// A stream socket connected to host:port, or listening there for one caller,
// on the first address the name resolves to that works. -1 on failure, with
// "cannot resolve HOST" in problem, or failure_text when no address worked.
int OpenStreamSocket(const std::string& host, std::uint16_t port, SocketRole role, std::string_view failure_text,
                     std::string& problem);

// tcp:HOST:PORT: connects at once; target is the wiring's HOST:PORT as given,
// for the reason when no connection comes about.
std::unique_ptr<HostLine> ConnectOut(const std::string& host, std::uint16_t port, std::string_view target,
                                     Telnet telnet, std::string& problem);

// Why a descriptor is no connected stream socket ("descriptor 7 is a
// regular file, not a connected socket"); "" when it is one. It is only
// looked at: nothing is read from it or written to it.
std::string NotAConnectedSocket(int fd);

// A line on a descriptor of ours: raw (a socket or a pipe), or telnet (a
// socket).
std::unique_ptr<HostLine> DescriptorLine(int socket_fd, Telnet telnet);

}  // namespace host_line
