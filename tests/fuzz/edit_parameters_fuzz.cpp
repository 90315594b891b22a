// Fuzz target: the EDIT type's command line, the input's lines taken as the
// door's parameters.
#include <string>
#include <vector>

#include "dropfiles/drop_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::PrepareOnce();
    std::vector<std::string> parameters(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') parameters.emplace_back();
        else parameters.back() += static_cast<char>(data[i]);
    }
    fuzzing::SetParameters(parameters);
    fuzzing::RunFromFreshDoor(&ReadEditParameters);
    return 0;
}
