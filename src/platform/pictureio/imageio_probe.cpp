#include "platform/pictureio/imageio_probe.h"

#include <algorithm>

#include "platform/base/picture_admission.h"

#include "platform/pictureio/imageio_internal.h"

namespace imageio {
namespace {

constexpr HeaderProbe kNone{};

}  // namespace

HeaderProbe ProbeHeader(const uint8_t* data, size_t size) {
  if (data == nullptr) return kNone;
  switch (Sniff(data, size)) {
    case Format::Png: return detail::ProbePng(data, size);
    case Format::Gif: return detail::ProbeGif(data, size);
    case Format::Bmp: return detail::ProbeBmp(data, size);
    case Format::Jpeg: return detail::ProbeJpeg(data, size);
    default: return kNone;
  }
}

fileio::IoResult ReadStart(std::vector<uint8_t>& bytes, uint64_t fileBytes,
                           const std::function<fileio::IoResult(uint64_t)>& readTo) {
  // The first read, which holds every header but a JPEG's behind long
  // segments; files shorter than the smallest picture file are left whole
  // to their decode.
  constexpr uint64_t kFirstBytes = uint64_t{64} << 10;
  constexpr size_t kMinPictureBytes = 57;
  uint64_t asked = kFirstBytes;
  for (;;) {
    if (const fileio::IoResult read = readTo(asked); !read) return read;
    const HeaderProbe probe = ProbeHeader(bytes.data(), bytes.size());
    if (probe.damaged) return fileio::IoResult::Because(fileio::Reason::NotAPicture);
    if (!probe.declared.empty() && bytes.size() >= kMinPictureBytes) {
      const fileio::IoResult admitted =
          admission::Admit(probe.declared.width, probe.declared.height, 4, admission::kUnbounded);
      if (admitted.reason == fileio::Reason::PictureTooLarge) return admitted;
    }
    // The probe has what it needs, or the file ended before, or it ends
    // before what the probe needs: the readers judge a header it cuts.
    if (probe.need <= bytes.size() || bytes.size() < asked || probe.need > fileBytes) return {};
    asked = std::max<uint64_t>(probe.need, uint64_t{2} * bytes.size());
  }
}

fileio::IoResult ReadPictureFile(const std::string& path, int fd, uint64_t fileBytes, std::vector<uint8_t>& bytes,
                                 StartRefusal refusal) {
  if (fileBytes > fileio::kMaxReadBytes) return fileio::IoResult::Because(fileio::Reason::TooLarge);
  const auto readTo = [&](uint64_t upTo) { return fileio::ReadMore(path, fd, std::min(upTo, fileBytes), bytes); };
  if (const fileio::IoResult start = ReadStart(bytes, fileBytes, readTo); !start) return start;
  if (bytes.size() >= fileBytes) return {};
  if (refusal != nullptr) {
    if (const fileio::IoResult refused = refusal(bytes.data(), bytes.size(), fileBytes); !refused) return refused;
  }
  return readTo(fileBytes);
}

}  // namespace imageio
