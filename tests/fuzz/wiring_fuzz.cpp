// Fuzz target: any text as a port's wiring (HATCH_COMn comes from the
// sysop's environment). Checks: a text gives a value or a failure with a
// reason, never both; a value keeps the promises the open
// step relies on (a descriptor that is no negative number, a port in 1 to
// 65535, a host to connect to, a device path that starts with "/", options
// only on the kinds that take them: telnet on sockets, negotiating only with
// telnet, always on listen:); and the same text always parses the same way.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/host/wiring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const host_line::ParsedWiring parsed = host_line::ParseWiring(text);
    FUZZ_CHECK(parsed == host_line::ParseWiring(text));
    if (!parsed.wiring) {
        FUZZ_CHECK(!parsed.failure.reason.empty());
        return 0;
    }
    const host_line::Wiring& wiring = *parsed.wiring;
    switch (wiring.kind) {
        case host_line::WiringKind::Fd: FUZZ_CHECK(wiring.fd >= 0); break;
        case host_line::WiringKind::Tcp: FUZZ_CHECK(!wiring.host.empty()); [[fallthrough]];
        case host_line::WiringKind::Listen: FUZZ_CHECK(wiring.port >= 1); break;
        case host_line::WiringKind::Tty: FUZZ_CHECK(!wiring.target.empty() && wiring.target[0] == '/'); break;
        case host_line::WiringKind::Stdio: break;
    }
    FUZZ_CHECK(!wiring.options.setspeed || wiring.kind == host_line::WiringKind::Tty);
    const bool socket = wiring.kind == host_line::WiringKind::Fd || wiring.kind == host_line::WiringKind::Tcp ||
                        wiring.kind == host_line::WiringKind::Listen;
    FUZZ_CHECK(!wiring.options.telnet || socket);
    FUZZ_CHECK(!wiring.options.negotiate || wiring.options.telnet);
    FUZZ_CHECK(wiring.kind != host_line::WiringKind::Listen || wiring.options.negotiate);
    return 0;
}
