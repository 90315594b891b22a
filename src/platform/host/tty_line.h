// A host line on a serial device or pseudo-terminal: raw mode, the format
// from the UART (and its speed, when the wiring asks for it), DTR and RTS
// from its modem control register, DCD from the device's modem lines where
// it has them (a pseudo-terminal has carrier while its other side is open).
// HUPCL is cleared so the caller stays connected after the door.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/stream_line.h"

namespace host_line {

// Whose the line's speed is. A board locks its port at the speed its modem
// talks to the computer, which a drop file's connect speed seldom is (and a
// door's speed codes cannot always say), so the line keeps its speed unless
// the wiring gives it to the door.
enum class TtySpeed : std::uint8_t { AsWired, FromTheUart };

class TtyLine final : public StreamLine {
public:
    TtyLine(int fd, TtySpeed speed);
    ModemLines Modem() const override;
    void SetModemControl(bool data_terminal_ready, bool request_to_send) override;
    void SetFormat(const LineFormat& format) override;

protected:
    void RefreshModem() override;
    bool HasModemLines() const override { return has_modem_lines_; }

private:
    TtySpeed speed_ = TtySpeed::AsWired;
    bool has_modem_lines_ = false;
    int modem_bits_ = 0;
};

// A device path: opened without waiting for carrier and without becoming
// the controlling terminal. nullptr with a reason in problem when it cannot
// be opened or is no terminal.
std::unique_ptr<HostLine> OpenTty(const std::string& device_path, TtySpeed speed, std::string& problem);

}  // namespace host_line
