// The reference the bench measures gifspect against: the least a native Linux
// door does for the same caller. One poll() loop on the caller's socket
// (COM1's wiring, tcp:HOST:PORT, as gifspect reads it), the same opening
// screen and prompt (bytes the bench recorded from gifspect), the same 20 ms
// pause after each key and the same echo; an ESC answered with the recorded
// redraw when one is given. It wakes once a second, as a door minding a time
// limit must, and does nothing else.
//
//   reference_door OPENING_FILE [REDRAW_FILE]
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr int kTimeLimitCheck_ms = 1000;
constexpr int kAfterKeyPause_ms = 20;
constexpr char kBackspace = 8;
constexpr char kCarriageReturn = 13;
constexpr char kEscape = 27;

std::string ReadWholeFile(const char* path) {
    std::string content;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t got = 0; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) {
        content.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) close(fd);
    return content;
}

int ConnectToCaller() {
    const char* wiring = std::getenv("HATCH_COM1");
    if (wiring == nullptr || std::string_view(wiring).substr(0, 4) != "tcp:") return -1;
    const std::string target(wiring + 4);
    const std::size_t colon = target.rfind(':');
    if (colon == std::string::npos) return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(target.substr(0, colon).c_str(), target.substr(colon + 1).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* entry = found; entry != nullptr && fd < 0; entry = entry->ai_next) {
        fd = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd >= 0 && connect(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string_view EchoOf(char key, const std::string& redraw) {
    static char single = 0;
    switch (key) {
    case kBackspace: return "\b \b";
    case kCarriageReturn: return "\r\n";
    case kEscape:
        if (!redraw.empty()) return redraw;
        return ".";
    default:
        if (static_cast<unsigned char>(key) < 32 || static_cast<unsigned char>(key) >= 127) return ".";
        single = key;
        return std::string_view(&single, 1);
    }
}

// What a door minds once a second: how long the caller has been on.
void CheckTimeLimit() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string opening = ReadWholeFile(argv[1]);
    const std::string redraw = argc > 2 ? ReadWholeFile(argv[2]) : std::string();
    const int caller = ConnectToCaller();
    if (caller < 0 || !SendAll(caller, opening)) return 1;
    for (;;) {
        pollfd entry{caller, POLLIN, 0};
        const int ready = poll(&entry, 1, kTimeLimitCheck_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            CheckTimeLimit();
            continue;
        }
        char keys[256];
        const ssize_t got = ready > 0 ? recv(caller, keys, sizeof keys, 0) : -1;
        if (got <= 0) return 0;
        for (ssize_t i = 0; i < got; ++i) {
            poll(nullptr, 0, kAfterKeyPause_ms);
            if (!SendAll(caller, EchoOf(keys[i], redraw))) return 0;
        }
    }
}
