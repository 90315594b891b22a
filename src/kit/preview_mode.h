// PreviewMode: whether the lookup draws each picture for the caller after
// its result row (configuration key PREVIEW), and whether it asks first.
#pragma once

#include <cstdint>

enum class PreviewMode : std::uint8_t { Off = 0, On = 1, Ask = 2 };
