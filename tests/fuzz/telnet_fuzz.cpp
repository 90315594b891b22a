// Fuzz target: the caller's stream through the telnet decoder. Checks: the
// data never outgrows the input; the data is what a plain reading of the
// stream gives (IAC IAC is 255, CR NUL and CR LF are CR, commands, options
// and subnegotiation vanish, a negotiation cut off at the end gives
// nothing); the replies are whole three-byte answers, at most one per
// option request; and feeding the stream in pieces changes nothing. The
// first input byte picks the piece size.
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "platform/host/telnet.h"

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kNul = 0;

using Bytes = std::vector<std::uint8_t>;

struct Reading {
    Bytes data;
    std::size_t option_requests = 0;
};

// Where the subnegotiation that starts at index ends (past its IAC SE), or
// the end of the stream.
std::size_t SubnegotiationEnd(const Bytes& stream, std::size_t index) {
    while (index < stream.size()) {
        if (stream[index] != telnet::kIac) {
            ++index;
        } else if (index + 1 < stream.size() && stream[index + 1] == telnet::kSe) {
            return index + 2;
        } else {
            index += 2;  // IAC and the byte after it belong to the subnegotiation
        }
    }
    return stream.size();
}

// The stream read from start to end by index, not as a state machine.
Reading ReadPlainly(const Bytes& stream) {
    Reading reading;
    std::size_t index = 0;
    while (index < stream.size()) {
        const std::uint8_t byte = stream[index];
        if (byte == kCarriageReturn) {
            reading.data.push_back(byte);
            const bool pair = index + 1 < stream.size() &&
                              (stream[index + 1] == kNul || stream[index + 1] == kLineFeed);
            index += pair ? 2 : 1;
        } else if (byte != telnet::kIac) {
            reading.data.push_back(byte);
            ++index;
        } else if (index + 1 >= stream.size()) {
            ++index;
        } else if (stream[index + 1] == telnet::kIac) {
            reading.data.push_back(telnet::kIac);
            index += 2;
        } else if (stream[index + 1] >= telnet::kWill) {
            if (index + 2 < stream.size()) ++reading.option_requests;
            index += 3;
        } else if (stream[index + 1] == telnet::kSb) {
            index = SubnegotiationEnd(stream, index + 2);
        } else {
            index += 2;
        }
    }
    return reading;
}

bool RepliesAreWholeAnswers(const Bytes& replies) {
    if (replies.size() % 3 != 0) return false;
    for (std::size_t i = 0; i < replies.size(); i += 3) {
        if (replies[i] != telnet::kIac || replies[i + 1] < telnet::kWill) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece_bytes = data[0] % 7 + 1;
    const Bytes stream(data + 1, data + size);

    telnet::Decoder whole_decoder;
    Bytes whole_data;
    Bytes whole_replies;
    whole_decoder.Feed(stream.data(), stream.size(), whole_data, whole_replies);

    FUZZ_CHECK(whole_data.size() <= stream.size());
    const Reading expected = ReadPlainly(stream);
    FUZZ_CHECK(whole_data == expected.data);
    FUZZ_CHECK(RepliesAreWholeAnswers(whole_replies));
    FUZZ_CHECK(whole_replies.size() / 3 <= expected.option_requests);

    telnet::Decoder piece_decoder;
    Bytes piece_data;
    Bytes piece_replies;
    for (std::size_t start = 0; start < stream.size(); start += piece_bytes) {
        const std::size_t count = std::min(piece_bytes, stream.size() - start);
        piece_decoder.Feed(stream.data() + start, count, piece_data, piece_replies);
    }
    FUZZ_CHECK(piece_data == whole_data);
    FUZZ_CHECK(piece_replies == whole_replies);
    return 0;
}
