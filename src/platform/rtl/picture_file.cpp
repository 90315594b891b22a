// The DOS file as the preview library's picture source, and the PC as the
// machine its decode watches.
#include "platform/rtl/picture_file.h"

#include <cstddef>
#include <cstdint>

#include "platform/pc/machine.h"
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

// A line that was already down when the decode began is no news: only one
// going down meanwhile, or a signal, stops it.
class PcWatch : public preview::MachineWatch {
public:
    void Glance() override { machine::Glance(); }
    bool EndMayBeDue() override { return machine::EndMayBeDue(lines_down_at_start_); }
    void ActOnEnd() override { machine::SafePoint(); }

private:
    std::uint64_t lines_down_at_start_ = machine::lines_down_count;
};

}  // namespace

preview::Outcome RenderPicture(preview::PictureSource& source, preview::Picture& picture,
                               const preview::Bounds& bounds) {
    PcWatch watch;
    return preview::RenderPicture(source, picture, &watch, bounds);
}

preview::Outcome RenderPictureFile(std::string_view name, preview::Picture& picture) {
    dos::File file;
    if (file.Open(name, dos::OpenMode::ReadOnly) != dos::Ok) return preview::Outcome::Unreadable;
    FileSource source(file);
    return RenderPicture(source, picture);
}

}  // namespace picture_file
