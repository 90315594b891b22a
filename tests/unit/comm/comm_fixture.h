// The serial hardware with a scripted caller line on every port, for the
// door's UART driver, FOSSIL calls and front end.
#pragma once

#include <gtest/gtest.h>

#include "comm/front_end.h"
#include "comm/uart.h"
#include "platform/pc/serial_ports.h"
#include "platform/rtl/runtime.h"
#include "unit/platform/scripted_line.h"

// Gives each test fresh serial hardware: a 256 KB heap, empty vectors for IRQ 3 and IRQ 4, four
// scripted lines, and both comm units initialised. The hardware takes ownership of the lines, so
// SetUp keeps raw pointers first; lines[1] to lines[4] match the port numbers and lines[0] stays
// null.
class CommFixture : public ::testing::Test {
protected:
    void SetUp() override {
        runtime::ResetHeap(256 * 1024);
        machine::SetIntVec(0x0B, nullptr);
        machine::SetIntVec(0x0C, nullptr);
        std::array<std::unique_ptr<host_line::HostLine>, 4> wired;
        for (int i = 0; i < 4; ++i) {
            auto scripted = std::make_unique<ScriptedLine>();
            lines[i + 1] = scripted.get();
            wired[i] = std::move(scripted);
        }
        serial_ports::PowerOnWith(std::move(wired));
        InitialiseUartUnit();
        InitialiseCommUnit();
    }
    void TearDown() override {
        // The driver closes its ports while the hardware models still exist.
        UartCloseAll();
        serial_ports::PowerOff();
    }

    uart8250::Uart8250& Model(int port) { return *serial_ports::Uart(port); }
    std::uint8_t PicMask() { return serial_ports::Controller()->Mask(); }
    std::vector<std::uint8_t> Bytes(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        // The pattern repeats after 256 bytes, so neighbouring bytes differ.
        for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        return bytes;
    }

    ScriptedLine* lines[5] = {};
};
