// Fuzz target: what a terminal sends, decoded key after key as the console
// does. Checks: a key never uses more bytes than there are; without more to
// come every call makes progress, so the loop always ends; a dropped
// sequence gives no key; and a key decided while more may follow is the
// same key when its own bytes are all there is.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/terminal/terminal_keys.h"

namespace {

bool SameDecoding(const terminal_keys::Decoded& a, const terminal_keys::Decoded& b) {
    return a.consumed == b.consumed && a.dropped == b.dropped && a.key.ascii == b.key.ascii &&
           a.key.scan == b.key.scan;
}

void CheckOneKey(std::string_view bytes, bool more_may_follow) {
    const terminal_keys::Decoded decoded = terminal_keys::DecodeKey(bytes, more_may_follow);
    FUZZ_CHECK(decoded.consumed <= bytes.size());
    if (!more_may_follow && !bytes.empty()) FUZZ_CHECK(decoded.consumed > 0);
    if (bytes.empty()) FUZZ_CHECK(decoded.consumed == 0);
    if (decoded.dropped) FUZZ_CHECK(decoded.key.ascii == 0 && decoded.key.scan == 0);
}

// Decodes the whole of bytes; with more_may_follow it stops where a key
// still waits for its rest.
void DecodeStream(std::string_view bytes, bool more_may_follow) {
    while (!bytes.empty()) {
        CheckOneKey(bytes, more_may_follow);
        const terminal_keys::Decoded decoded = terminal_keys::DecodeKey(bytes, more_may_follow);
        if (decoded.consumed == 0) {
            FUZZ_CHECK(more_may_follow);
            return;
        }
        if (more_may_follow) {
            const auto alone = terminal_keys::DecodeKey(bytes.substr(0, decoded.consumed), false);
            FUZZ_CHECK(SameDecoding(alone, decoded));
        }
        bytes.remove_prefix(decoded.consumed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DecodeStream(bytes, false);
    DecodeStream(bytes, true);
    return 0;
}
