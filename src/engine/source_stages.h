// The stages of the source's preparation that follow its placement in the
// staging box, in the order the preparation runs them: the pixel effect,
// the mask picture, the scan-line texture, the gloss overlay and the month
// calendar. Each draws over what the stages before it left in the box, so
// the mask is not touched by the effect, the texture lies over the mask, the
// gloss over the texture and the calendar over everything.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/c32bppDIB.h"
#include "platform/draw/picturebox.h"
#include "platform/ports/settings_reader.h"

namespace engine {

// One preparation stage's view of the preparation: the settings, the box
// holding the placed source (its size is the output's), the time the
// calendar shows, where a stage tells of a value over its limit (none: not
// told) and the mask picture the composition read for "ImageMask" (none:
// no mask is drawn).
struct SourceContext {
  const ports::SettingsReader& settings;
  toolkit::PictureBox& box;
  std::chrono::system_clock::time_point now;
  std::vector<std::string>* notices = nullptr;
  c32bppDIB* mask = nullptr;
};

// The effect chosen by "ImageEffect" over the whole box, frame fill included.
void ApplySourceEffect(const SourceContext& context);
// The mask picture (the context's, the one "ImageMask" chooses), stretched
// over the box less the frame width on each side.
void DrawSourceMask(const SourceContext& context);
// The white stripes of the scan-line texture chosen by "ImageDraw".
void DrawScanLines(const SourceContext& context);
// The gloss overlay chosen by "ImageLight", one pixel short of the right and
// bottom edges.
void DrawGloss(const SourceContext& context);
// The month calendar placed by "ImageCalendar", with the lunar dates.
void DrawMonthCalendar(const SourceContext& context);

// The calendar a preparation draws: its anchor (1 to 9) and size, when one is
// chosen with a size it takes (one larger than any output is refused before
// anything is drawn).
struct CalendarChoice {
  int anchor = 0;
  int32_t width = 0, height = 0;
};
std::optional<CalendarChoice> ChosenCalendar(const ports::SettingsReader& settings);

// The calendar's font size in a box of BW x BH, checked before it is rounded:
// one that is no size (below 1 point) keeps the default size, and so does one
// over the limit, which is told in `notices` (when given).
double CalendarFontPoints(const ports::SettingsReader& settings, double BW, double BH,
                          std::vector<std::string>* notices);

}  // namespace engine
