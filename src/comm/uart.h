// The door's own interrupt-driven driver for the 8250-family UART of the four
// PC serial ports: a receive and a transmit ring per open port, filled and
// emptied by one interrupt handler hooked on the port's IRQ.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/machine.h"

inline constexpr std::uint16_t UartPortCount = 4;

// PortStatus bits.
inline constexpr std::uint8_t RxEmpty = 0x01;
inline constexpr std::uint8_t RxFull = 0x02;
inline constexpr std::uint8_t TxEmpty = 0x04;
inline constexpr std::uint8_t TxFull = 0x08;

struct UartPortInfo {
    std::uint16_t IoBase = 0;
    std::uint8_t Irq = 0;
    std::uint8_t Vector = 0;  // Irq + 8
};
// Indexed by port number; entry 0 is unused (ports count from 1).
extern const std::array<UartPortInfo, UartPortCount + 1> UartPortTable;

struct UartPortState {
    bool PortOpen = false;
    std::uint8_t* RxRing = nullptr;
    std::uint8_t* TxRing = nullptr;
    std::uint16_t RxSize = 0;
    std::uint16_t TxSize = 0;
    std::uint16_t RxHead = 0;  // slot last written
    std::uint16_t RxTail = 0;  // slot last read
    std::uint16_t TxHead = 0;
    std::uint16_t TxTail = 0;
    std::uint8_t PortStatus = RxEmpty | TxEmpty;
};
// Indexed by port number 1 to 4.
extern std::array<UartPortState, UartPortCount + 1> UartPorts;
// The vector in place before the driver hooked each IRQ (1 to 4).
extern std::array<machine::InterruptHandler, 5> SavedVector;
// The interrupt enable register found at the most recent open.
extern std::uint8_t SavedInterruptEnable;

// Program start: every port closed, no rings, nothing saved.
void InitialiseUartUnit();

bool UartValidPort(std::uint16_t port);
bool UartOpen(std::uint16_t port, std::uint16_t receive_size, std::uint16_t transmit_size);
void UartClose(std::uint16_t port);
void UartCloseAll();
void UartSetParams(std::uint16_t port, std::int32_t rate, std::uint8_t data_bits, char parity,
                   std::uint8_t stop_bits);
void UartPurge(std::uint16_t port);
void UartPutChar(std::uint16_t port, std::uint8_t byte);
std::uint8_t UartGetChar(std::uint16_t port);
bool UartCarrier(std::uint16_t port);
void UartWaitSent(std::uint16_t port);
void UartInterruptHandler(machine::Registers& registers);

// The divisor for a rate and the line control value for a format, as
// UartSetParams programs them.
std::uint16_t UartDivisor(std::int32_t rate);
std::uint8_t UartLineControl(std::uint8_t data_bits, char parity, std::uint8_t stop_bits);
