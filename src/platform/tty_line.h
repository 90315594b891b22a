// A host line on a serial device or pseudo-terminal: raw mode, speed and
// format from the UART, DTR and RTS from its modem control register, DCD
// from the device's modem lines where it has them (a pseudo-terminal has
// carrier while its other side is open). HUPCL is cleared so the caller
// stays connected after the door.
#pragma once

#include <memory>
#include <string>

#include "platform/stream_line.h"

namespace host_line {

class TtyLine final : public StreamLine {
public:
    explicit TtyLine(int fd);
    ModemLines Modem() const override;
    void SetModemControl(bool data_terminal_ready, bool request_to_send) override;
    void SetFormat(const LineFormat& format) override;

protected:
    void RefreshModem() override;

private:
    bool has_modem_lines_ = false;
    int modem_bits_ = 0;
};

// A device path: opened without waiting for carrier and without becoming
// the controlling terminal. nullptr with a reason in problem when it cannot
// be opened or is no terminal.
std::unique_ptr<HostLine> OpenTty(const std::string& device_path, std::string& problem);

}  // namespace host_line
