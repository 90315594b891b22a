// A picture file for the preview library, read through the DOS file calls:
// the loader stands on the host and knows no DOS, the door names its
// pictures by DOS names.
#pragma once

#include <string_view>

#include "platform/host/preview_library.h"

namespace picture_file {

// A DOS name, found case-blind as every file of the door.
preview::Outcome RenderPictureFile(std::string_view name, preview::Picture& picture);

}  // namespace picture_file
