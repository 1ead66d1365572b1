// What the compositions tell the user in message boxes: values over their
// limits, sizes that could not be made, a source that gives no picture.
// Each notice is told once, and not again while the compositions that
// follow give it again; one that stops and comes back is told anew.
#pragma once

#include <string>
#include <vector>

namespace engine {

struct Notice {
  std::string text;
  // Given by a step only a recomposition of the layers runs (a layer stage,
  // or the picture those stages could not make). A redisplay from the cache
  // runs none of them: such a notice stays told across it.
  bool byLayers = false;
  bool operator==(const Notice&) const = default;
};

class ToldNotices {
 public:
  // Tells each of one composition's notices that is not told already, once,
  // and then holds as told what stands now: these notices, and when the
  // layers were not recomposed (`layersRan` false), those the last
  // recomposition of the layers gave.
  void Tell(const std::vector<Notice>& notices, bool layersRan);

 private:
  // The one list of what is told and stands.
  std::vector<Notice> told_;
};

}  // namespace engine
