// The telnet side of a listen: line: the opening negotiation that puts the
// caller's client in character mode with the door echoing, the decoder that
// takes negotiation out of the caller's stream, and the escaping of byte 255
// on the way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace telnet {

inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kOptionBinary = 0;
inline constexpr std::uint8_t kOptionEcho = 1;
inline constexpr std::uint8_t kOptionSuppressGoAhead = 3;

// WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO SUPPRESS-GO-AHEAD: the client stops
// echoing locally and sends every key as it is typed.
std::vector<std::uint8_t> OpeningNegotiation();

// Appends byte to out, doubling IAC so the caller receives 255 as data.
void Escape(std::uint8_t byte, std::vector<std::uint8_t>& out);

// Decodes what the caller's client sends: commands, negotiation and
// subnegotiation are removed; IAC IAC gives 255; CR NUL and CR LF give CR.
// Negotiation is answered so both sides agree without loops: the options we
// offered (our ECHO and SUPPRESS-GO-AHEAD, the client's SUPPRESS-GO-AHEAD)
// are kept when confirmed and given up when refused; BINARY, either way, is
// agreed when the client offers it, since the door sends 8-bit CP437 and
// its callers type 8-bit text; everything else is refused. Enter stays one
// CR in binary mode too: a door has no use for the NUL or LF after it.
class Decoder {
public:
    void Feed(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& data,
              std::vector<std::uint8_t>& replies);

private:
    enum class State : std::uint8_t { Data, AfterCarriageReturn, Command, Option, Subnegotiation, SubnegotiationIac };

    void FeedByte(std::uint8_t byte, std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& replies);
    void Negotiate(std::uint8_t option, std::vector<std::uint8_t>& replies);

    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    // Options in force: ours (we echo, we suppress go-ahead, we send binary)
    // and the client's.
    bool local_echo_ = true;
    bool local_suppress_go_ahead_ = true;
    bool local_binary_ = false;
    bool remote_suppress_go_ahead_ = true;
    bool remote_binary_ = false;
};

}  // namespace telnet
