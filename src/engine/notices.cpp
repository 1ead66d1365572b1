/*
 * Shows each composition's new notices in message boxes and remembers what stands, so a notice
 * that later compositions repeat is shown only once.
 */
#include "engine/notices.h"

#include <algorithm>

#include "platform/ports/ui_port.h"

namespace engine {

void ToldNotices::Tell(const std::vector<Notice>& notices, bool layersRan) {
  std::vector<Notice> standing;
  const auto in = [](const std::vector<Notice>& list, const std::string& text) {
    return std::any_of(list.begin(), list.end(), [&text](const Notice& n) { return n.text == text; });
  };
  for (const Notice& notice : notices) {
    // Notices are matched by text alone, so a text given twice in one call is shown once.
    if (!in(told_, notice.text) && !in(standing, notice.text)) {
      uiport::ShowMessage(notice.text, "Deverovu", uiport::Icon::Exclamation);
    }
    standing.push_back(notice);
  }
  if (!layersRan) {
    for (const Notice& notice : told_) {
      if (notice.byLayers) standing.push_back(notice);
    }
  }
  told_ = std::move(standing);
}

}  // namespace engine
