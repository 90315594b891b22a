// listen:: a socket that waits for one telnet caller and hands the caller's
// connection over as the port's line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/host_line.h"

namespace host_line {

// Listens on host:port and waits there for one caller, telling events what
// it waits for and leaving the waiting to events. The listening socket closes
// once the caller is in, so no second caller queues. nullptr with a reason
// in problem when nothing can listen there.
std::unique_ptr<HostLine> AnswerOneCaller(const std::string& host, std::uint16_t port, OpeningEvents& events,
                                          std::string& problem);

}  // namespace host_line
