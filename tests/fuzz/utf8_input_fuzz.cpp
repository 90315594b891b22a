// Fuzz target: a UTF-8 caller's bytes through the input decoder. Checks: the
// door never gets more bytes than the caller sent, and no byte 80h-FFh the
// caller did not spell as a whole UTF-8 character; feeding the stream in
// pieces changes nothing (the first input byte picks the piece size); and
// the input taken as the door's CP437 output, coded for a UTF-8 terminal
// and typed back, is the output again (less the LF of each CR LF, and less
// form feed, whose clear sequence is no typing).
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "platform/host/caller_coding.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using caller_coding::Charset;

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFormFeed = 12;

Bytes Decoded(const std::uint8_t* data, std::size_t size, std::size_t piece) {
    caller_coding::InputDecoder decoder;
    decoder.SetCharset(Charset::Utf8);
    Bytes out;
    for (std::size_t at = 0; at < size; at += piece) {
        decoder.Feed(data + at, size - at < piece ? size - at : piece, out);
    }
    return out;
}

void CheckDecodingTheCallersBytes(const std::uint8_t* data, std::size_t size) {
    const Bytes whole = Decoded(data, size, size == 0 ? 1 : size);
    FUZZ_CHECK(whole.size() <= size);
    std::size_t high_bytes = 0;
    for (const std::uint8_t byte : whole) high_bytes += byte >= 0x80 ? 1 : 0;
    std::size_t lead_bytes = 0;
    for (std::size_t i = 0; i < size; ++i) lead_bytes += (data[i] & 0xC0) == 0xC0 ? 1 : 0;
    FUZZ_CHECK(high_bytes <= lead_bytes);
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 7;
    FUZZ_CHECK(Decoded(data, size, piece) == whole);
}

void CheckTheDoorsOutputComesBack(const std::uint8_t* data, std::size_t size) {
    Bytes typed;
    Bytes expected;
    bool after_carriage_return = false;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == kFormFeed) continue;
        caller_coding::Encode(Charset::Utf8, data[i], typed);
        if (!(after_carriage_return && data[i] == kLineFeed)) expected.push_back(data[i]);
        after_carriage_return = data[i] == kCarriageReturn;
    }
    FUZZ_CHECK(Decoded(typed.data(), typed.size(), typed.empty() ? 1 : typed.size()) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckDecodingTheCallersBytes(data, size);
    CheckTheDoorsOutputComesBack(data, size);
    return 0;
}
