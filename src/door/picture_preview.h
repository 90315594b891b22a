// The picture itself after its result row, when the sysop has turned
// previews on: drawn on both screens in CP437 blocks and the 16 PC colours
// (or in plain characters for a caller without colour), then "Press any
// key", then the lookup screen put back on both sides.
#pragma once

#include <string_view>

// file: the path the result row was read from; name: what the caller asked
// for, for the door log. With previews off it does nothing at all.
void OfferPicturePreview(std::string_view file, std::string_view name);
