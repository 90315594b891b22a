// A picture held in memory as the preview library reads it: the read
// callback of its request over a byte string, for the benchmarks that time
// the library's call without the file system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace bench {

struct MemoryFile {
    const std::string* bytes = nullptr;
    std::size_t position = 0;
};

inline long ReadMemory(void* context, std::uint8_t* buffer, std::size_t count) {
    auto& file = *static_cast<MemoryFile*>(context);
    const std::size_t given = std::min(count, file.bytes->size() - file.position);
    std::memcpy(buffer, file.bytes->data() + file.position, given);
    file.position += given;
    return static_cast<long>(given);
}

}  // namespace bench
