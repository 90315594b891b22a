// Telnet negotiation and stream decoding for a listen: line.
#include "platform/host/telnet.h"

namespace telnet {
namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kNul = 0;

void Reply(std::vector<std::uint8_t>& replies, std::uint8_t verb, std::uint8_t option) {
    replies.push_back(kIac);
    replies.push_back(verb);
    replies.push_back(option);
}

}  // namespace

std::vector<std::uint8_t> OpeningNegotiation() {
    return {kIac, kWill, kOptionEcho, kIac, kWill, kOptionSuppressGoAhead, kIac, kDo, kOptionSuppressGoAhead};
}

void Escape(std::uint8_t byte, std::vector<std::uint8_t>& out) {
    if (byte == kIac) out.push_back(kIac);
    out.push_back(byte);
}

void Decoder::Feed(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& data,
                   std::vector<std::uint8_t>& replies) {
    for (std::size_t i = 0; i < size; ++i) FeedByte(bytes[i], data, replies);
}

void Decoder::FeedByte(std::uint8_t byte, std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& replies) {
    switch (state_) {
    case State::AfterCarriageReturn:
        state_ = State::Data;
        if (byte == kNul || byte == kLineFeed) return;  // the CR already went out
        [[fallthrough]];
    case State::Data:
        if (byte == kIac) {
            state_ = State::Command;
        } else {
            data.push_back(byte);
            if (byte == kCarriageReturn) state_ = State::AfterCarriageReturn;
        }
        return;
    case State::Command:
        if (byte == kIac) {
            data.push_back(kIac);
            state_ = State::Data;
        } else if (byte >= kWill) {
            verb_ = byte;
            state_ = State::Option;
        } else if (byte == kSb) {
            state_ = State::Subnegotiation;
        } else {
            state_ = State::Data;  // NOP, GA, AYT, BRK and the rest carry no data here
        }
        return;
    case State::Option:
        Negotiate(byte, replies);
        state_ = State::Data;
        return;
    case State::Subnegotiation:
        if (byte == kIac) state_ = State::SubnegotiationIac;
        return;
    case State::SubnegotiationIac:
        state_ = (byte == kSe) ? State::Data : State::Subnegotiation;
        return;
    }
}

void Decoder::Negotiate(std::uint8_t option, std::vector<std::uint8_t>& replies) {
    bool* local = option == kOptionEcho              ? &local_echo_
                  : option == kOptionSuppressGoAhead ? &local_suppress_go_ahead_
                  : option == kOptionBinary          ? &local_binary_
                                                     : nullptr;
    bool* remote = option == kOptionSuppressGoAhead ? &remote_suppress_go_ahead_
                   : option == kOptionBinary        ? &remote_binary_
                                                    : nullptr;
    switch (verb_) {
    case kDo:
        if (local == nullptr) {
            Reply(replies, kWont, option);
        } else if (!*local) {
            *local = true;
            Reply(replies, kWill, option);
        }
        return;
    case kDont:
        if (local != nullptr && *local) {
            *local = false;
            Reply(replies, kWont, option);
        }
        return;
    case kWill:
        if (remote == nullptr) {
            Reply(replies, kDont, option);
        } else if (!*remote) {
            *remote = true;
            Reply(replies, kDo, option);
        }
        return;
    case kWont:
        if (remote != nullptr && *remote) {
            *remote = false;
            Reply(replies, kDont, option);
        }
        return;
    default:
        return;
    }
}

}  // namespace telnet
