#include "platform/pictureio/palette.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace rgbenc {

namespace {

inline uint32_t Pack(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}

// ---- histogram and median cut ---------------------------------------------

// The histogram keeps 6 bits a channel; each cell sums the exact values of
// its pixels, so a box's mean is the mean of its pixels.
constexpr int kCellBits = 5;
constexpr int kDrop = 8 - kCellBits;
constexpr size_t kCellCount = size_t{1} << (3 * kCellBits);

// Fewer filled cells than this and the cells are the exact colours.
constexpr size_t kExactCellsBelow = 4 * 256;

struct Cell {
  double n;
  double s[3];
  double q;  // |s|^2 / n: what the cell adds to its box's sum of squares
};

struct Box {
  size_t begin, end;  // cells [begin, end)
  double n;
  double s[3];
  double sse;  // squared error of the box's pixels (cell means) to its mean
};

void Measure(const std::vector<Cell>& cells, Box& box) {
  box.n = 0;
  box.s[0] = box.s[1] = box.s[2] = 0;
  double q = 0;
  for (size_t i = box.begin; i < box.end; ++i) {
    const Cell& c = cells[i];
    box.n += c.n;
    box.s[0] += c.s[0];
    box.s[1] += c.s[1];
    box.s[2] += c.s[2];
    q += c.q;
  }
  box.sse = q - (box.s[0] * box.s[0] + box.s[1] * box.s[1] + box.s[2] * box.s[2]) / box.n;
  if (box.end - box.begin < 2 || box.sse < 0) box.sse = 0;
}

// Splits `box` along its channel of widest spread, at the cut that leaves
// the two halves the least squared error; the second half goes to `upper`.
void Split(std::vector<Cell>& cells, Box& box, Box& upper) {
  double var[3];
  for (int c = 0; c < 3; ++c) {
    double q = 0;
    for (size_t i = box.begin; i < box.end; ++i) q += cells[i].s[c] * cells[i].s[c] / cells[i].n;
    var[c] = q - box.s[c] * box.s[c] / box.n;
  }
  const int axis = var[0] >= var[1] ? (var[0] >= var[2] ? 0 : 2) : (var[1] >= var[2] ? 1 : 2);
  std::sort(cells.begin() + static_cast<ptrdiff_t>(box.begin), cells.begin() + static_cast<ptrdiff_t>(box.end),
            [axis](const Cell& a, const Cell& b) { return a.s[axis] * b.n < b.s[axis] * a.n; });
  // Least error of the halves = greatest |S_l|^2 / n_l + |S_r|^2 / n_r.
  double ln = 0, ls[3] = {0, 0, 0};
  double best = -1;
  size_t cut = box.begin + 1;
  for (size_t i = box.begin; i + 1 < box.end; ++i) {
    ln += cells[i].n;
    for (int c = 0; c < 3; ++c) ls[c] += cells[i].s[c];
    const double rn = box.n - ln;
    const double r0 = box.s[0] - ls[0], r1 = box.s[1] - ls[1], r2 = box.s[2] - ls[2];
    const double score = (ls[0] * ls[0] + ls[1] * ls[1] + ls[2] * ls[2]) / ln + (r0 * r0 + r1 * r1 + r2 * r2) / rn;
    if (score > best) {
      best = score;
      cut = i + 1;
    }
  }
  upper.begin = cut;
  upper.end = box.end;
  box.end = cut;
  Measure(cells, box);
  Measure(cells, upper);
}

inline uint8_t RoundedMean(double sum, double n) {
  const double v = sum / n + 0.5;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The median cut's palette (at most 256 entries), false when memory runs out.
bool MedianCut(const uint8_t* rgb, size_t count, std::vector<uint8_t>& palette) {
  std::vector<uint64_t> hist(kCellCount * 4, 0);  // n, r, g, b
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = rgb + i * 3;
    const size_t cell = (static_cast<size_t>(p[0] >> kDrop) << (2 * kCellBits)) |
                        (static_cast<size_t>(p[1] >> kDrop) << kCellBits) | static_cast<size_t>(p[2] >> kDrop);
    uint64_t* h = hist.data() + cell * 4;
    h[0] += 1;
    h[1] += p[0];
    h[2] += p[1];
    h[3] += p[2];
  }
  std::vector<Cell> cells;
  for (size_t i = 0; i < kCellCount; ++i) {
    const uint64_t* h = hist.data() + i * 4;
    if (h[0] == 0) continue;
    Cell c{static_cast<double>(h[0]), {static_cast<double>(h[1]), static_cast<double>(h[2]), static_cast<double>(h[3])},
           0};
    c.q = (c.s[0] * c.s[0] + c.s[1] * c.s[1] + c.s[2] * c.s[2]) / c.n;
    cells.push_back(c);
  }
  std::vector<uint64_t>().swap(hist);
  // A picture whose colours crowd into few cells (a low-contrast picture)
  // would run out of cells to split before it has its entries: its exact
  // colours become the cells instead.
  if (cells.size() < kExactCellsBelow) {
    std::vector<uint32_t> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = Pack(rgb + i * 3);
    std::sort(values.begin(), values.end());
    cells.clear();
    for (size_t i = 0; i < count;) {
      size_t j = i + 1;
      while (j < count && values[j] == values[i]) ++j;
      const double n = static_cast<double>(j - i);
      Cell c{n, {n * (values[i] >> 16), n * ((values[i] >> 8) & 255), n * (values[i] & 255)}, 0};
      c.q = (c.s[0] * c.s[0] + c.s[1] * c.s[1] + c.s[2] * c.s[2]) / c.n;
      cells.push_back(c);
      i = j;
    }
  }
  std::vector<Box> boxes;
  boxes.reserve(256);
  boxes.push_back(Box{0, cells.size(), 0, {0, 0, 0}, 0});
  Measure(cells, boxes[0]);
  while (boxes.size() < 256) {
    size_t worst = 0;
    for (size_t i = 1; i < boxes.size(); ++i) {
      if (boxes[i].sse > boxes[worst].sse) worst = i;
    }
    if (boxes[worst].sse <= 0) break;
    Box upper{};
    Split(cells, boxes[worst], upper);
    boxes.push_back(upper);
  }
  palette.resize(boxes.size() * 3);
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (int c = 0; c < 3; ++c) palette[i * 3 + c] = RoundedMean(boxes[i].s[c], boxes[i].n);
  }
  return true;
}

// ---- nearest entry ---------------------------------------------------------

// Nearest palette entry by RGB distance. For each histogram cell a pixel
// falls in, the entries that can be nearest to any colour of the cell are
// listed once (those whose least distance to the cell is no more than the
// greatest distance of the entry farthest-nearest to it); a pixel then
// compares only the few entries of its cell's list.
class NearestEntry {
 public:
  explicit NearestEntry(const std::vector<uint8_t>& palette)
      : palette_(palette), n_(palette.size() / 3), first_(kCellCount, kNotListed) {}

  uint8_t Find(const uint8_t* p) {
    const size_t cell = (static_cast<size_t>(p[0] >> kDrop) << (2 * kCellBits)) |
                        (static_cast<size_t>(p[1] >> kDrop) << kCellBits) | static_cast<size_t>(p[2] >> kDrop);
    uint32_t at = first_[cell];
    if (at == kNotListed) at = List(p);
    first_[cell] = at;
    const uint8_t* list = lists_.data() + at;
    const int count = list[0] + 1;
    int best = 1 << 30;
    uint8_t index = 0;
    for (int i = 1; i <= count; ++i) {
      const uint8_t* e = palette_.data() + size_t{list[i]} * 3;
      const int dr = e[0] - p[0], dg = e[1] - p[1], db = e[2] - p[2];
      const int d = dr * dr + dg * dg + db * db;
      if (d < best) {
        best = d;
        index = list[i];
      }
    }
    return index;
  }

 private:
  static constexpr uint32_t kNotListed = 0xFFFFFFFFu;

  // Lists the candidates of the cell holding `p`; returns where the list
  // starts (its first byte is the count less one).
  uint32_t List(const uint8_t* p) {
    int lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
      lo[c] = (p[c] >> kDrop) << kDrop;
      hi[c] = lo[c] + (1 << kDrop) - 1;
    }
    int near[256];
    int bound = 1 << 30;
    for (size_t k = 0; k < n_; ++k) {
      int dmin = 0, dmax = 0;
      for (int c = 0; c < 3; ++c) {
        const int v = palette_[k * 3 + c];
        const int below = v < lo[c] ? lo[c] - v : v > hi[c] ? v - hi[c] : 0;
        const int far = std::max(std::abs(v - lo[c]), std::abs(v - hi[c]));
        dmin += below * below;
        dmax += far * far;
      }
      near[k] = dmin;
      bound = std::min(bound, dmax);
    }
    const uint32_t at = static_cast<uint32_t>(lists_.size());
    lists_.push_back(0);
    for (size_t k = 0; k < n_; ++k) {
      if (near[k] <= bound) lists_.push_back(static_cast<uint8_t>(k));
    }
    lists_[at] = static_cast<uint8_t>(lists_.size() - at - 2);
    return at;
  }

  const std::vector<uint8_t>& palette_;
  size_t n_;
  std::vector<uint32_t> first_;  // per cell: where its list starts
  std::vector<uint8_t> lists_;
};

// Gives every pixel its nearest entry and sums the pixels of each entry.
void MapPixels(const uint8_t* rgb, size_t count, const std::vector<uint8_t>& palette, uint8_t* indices,
               std::array<std::array<uint64_t, 4>, 256>& sums) {
  for (auto& s : sums) s.fill(0);
  NearestEntry nearest(palette);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = rgb + i * 3;
    const uint8_t k = nearest.Find(p);
    indices[i] = k;
    std::array<uint64_t, 4>& s = sums[k];
    s[0] += 1;
    s[1] += p[0];
    s[2] += p[1];
    s[3] += p[2];
  }
}

// Moves every entry to the mean of its pixels; false when none moved.
bool MoveToMeans(std::vector<uint8_t>& palette, const std::array<std::array<uint64_t, 4>, 256>& sums) {
  bool moved = false;
  for (size_t k = 0; k < palette.size() / 3; ++k) {
    const std::array<uint64_t, 4>& s = sums[k];
    if (s[0] == 0) continue;
    for (int c = 0; c < 3; ++c) {
      const uint8_t v = RoundedMean(static_cast<double>(s[1 + c]), static_cast<double>(s[0]));
      if (palette[k * 3 + c] != v) moved = true;
      palette[k * 3 + c] = v;
    }
  }
  return moved;
}

// Rounds of mapping and moving entries to their pixels' means after the cut.
constexpr int kRefineRounds = 2;

}  // namespace

bool ExactPalette(const uint8_t* rgb, size_t count, std::vector<uint8_t>& palette, std::vector<uint8_t>& indices) {
  palette.clear();
  try {
    indices.resize(count);
    palette.reserve(256 * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Open addressing over 1024 slots: 256 colours fill at most a quarter.
  constexpr uint32_t kSlots = 1024;
  uint32_t keys[kSlots] = {};  // colour + 1, 0 = empty
  uint8_t values[kSlots];
  uint32_t lastKey = 0;
  uint8_t lastIndex = 0;
  size_t colours = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = rgb + i * 3;
    const uint32_t key = Pack(p) + 1;
    if (key != lastKey) {
      uint32_t slot = (key * 0x9E3779B1u) >> 22;
      while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
      if (keys[slot] == 0) {
        if (colours == 256) {
          palette.clear();
          return false;
        }
        keys[slot] = key;
        values[slot] = static_cast<uint8_t>(colours++);
        palette.insert(palette.end(), p, p + 3);
      }
      lastKey = key;
      lastIndex = values[slot];
    }
    indices[i] = lastIndex;
  }
  return true;
}

bool ReduceToPalette(const uint8_t* rgb, size_t count, std::vector<uint8_t>& palette, std::vector<uint8_t>& indices) {
  try {
    if (ExactPalette(rgb, count, palette, indices)) return true;
    indices.resize(count);
    if (!MedianCut(rgb, count, palette)) return false;
    std::array<std::array<uint64_t, 4>, 256> sums;
    MapPixels(rgb, count, palette, indices.data(), sums);
    for (int round = 0; round < kRefineRounds; ++round) {
      if (!MoveToMeans(palette, sums)) break;
      MapPixels(rgb, count, palette, indices.data(), sums);
    }
  } catch (const std::bad_alloc&) {
    palette.clear();
    indices.clear();
    return false;
  }
  return true;
}

}  // namespace rgbenc
