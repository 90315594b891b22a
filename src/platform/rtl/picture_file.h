// A picture file for the preview library, read through the DOS file calls,
// with the machine watched while it decodes: the loader stands on the host
// and knows neither DOS nor the PC, the door names its pictures by DOS
// names and must hear of a signal or a hang-up during a long decode.
#pragma once

#include <string_view>

#include "platform/host/preview_library.h"

namespace picture_file {

// A DOS name, found case-blind as every file of the door.
preview::Outcome RenderPictureFile(std::string_view name, preview::Picture& picture);

// Any source, with the machine watched as for a file (tests give sources
// that behave like files).
preview::Outcome RenderPicture(preview::PictureSource& source, preview::Picture& picture,
                               const preview::Bounds& bounds = {});

}  // namespace picture_file
