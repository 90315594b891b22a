// What the caller's terminal sends and takes, turned into what a PC's
// serial line carries: an LF that comes straight after a CR is the second
// half of one Enter and is dropped; a UTF-8 terminal gets the door's CP437
// text as UTF-8 (form feed also clears its screen) and what it types is
// folded back to CP437; a caller whose Backspace sends DEL gets it taken as
// BS. Every host line's input and output pass here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace caller_coding {

enum class Charset : std::uint8_t { Cp437, Utf8 };

// What DEL (7Fh) from the caller is. A PC terminal program sends BS (08h)
// for Backspace and DEL for a key of its own; Linux's telnet, PuTTY and most
// UTF-8 terminals send DEL for Backspace, and the door erases only on BS.
enum class DeleteKey : std::uint8_t { AsSent, Backspace };

// Appends what the caller's terminal should get for one byte of the door's
// output. Control bytes and ASCII go as they are; for a UTF-8 caller 80h-FFh
// go as the UTF-8 of their CP437 glyph, and form feed (which an ANSI-BBS
// terminal takes as a clear screen) is followed by ESC[2J ESC[H, which a
// UTF-8 terminal takes so.
void Encode(Charset charset, std::uint8_t byte, std::vector<std::uint8_t>& out);

// Decodes the caller's bytes as they arrive, in any pieces: a sequence cut
// between two reads is finished by the next.
class InputDecoder {
public:
    void SetCharset(Charset charset) { charset_ = charset; }
    void SetDeleteKey(DeleteKey delete_key) { delete_key_ = delete_key; }
    void Feed(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& out);

private:
    void FeedUtf8(std::uint8_t byte, std::vector<std::uint8_t>& out);
    void Deliver(std::uint8_t byte, std::vector<std::uint8_t>& out);

    Charset charset_ = Charset::Cp437;
    DeleteKey delete_key_ = DeleteKey::AsSent;
    bool after_carriage_return_ = false;
    // A UTF-8 sequence under way: the code point so far, the continuation
    // bytes still due, and the least code point its length may carry (a
    // longer form than needed is no character).
    char32_t code_point_ = 0;
    int continuations_due_ = 0;
    char32_t least_code_point_ = 0;
};

}  // namespace caller_coding
