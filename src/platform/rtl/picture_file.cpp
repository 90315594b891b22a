// The DOS file as the preview library's picture source.
#include "platform/rtl/picture_file.h"

#include <cstddef>
#include <cstdint>

#include "platform/rtl/dos.h"

namespace picture_file {
namespace {

class FileSource : public preview::PictureSource {
public:
    explicit FileSource(dos::File& file) : file_(file) {}
    long Read(std::uint8_t* buffer, std::size_t count) override { return file_.Read(buffer, count); }
    Stamp CurrentStamp() const override { return Stamp{file_.Size(), file_.ModifiedTime_ns()}; }

private:
    dos::File& file_;
};

}  // namespace

preview::Outcome RenderPictureFile(std::string_view name, preview::Picture& picture) {
    dos::File file;
    if (file.Open(name, dos::OpenMode::ReadOnly) != dos::Ok) return preview::Outcome::Unreadable;
    FileSource source(file);
    return preview::RenderPicture(source, picture);
}

}  // namespace picture_file
