// The effect entry point, the two pixel buffers and the table of effects.
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "effects/effect_internal.h"
#include "platform/base/interface_text.h"
#include "platform/base/vb.h"
#include "platform/draw/gdi.h"
#include "platform/draw/pixel_memory.h"

namespace modImageEffect {

namespace {

// Size the buffers drop back to between effects, four bytes a pixel for 2 x 2 pixels; Shrink
// restores it after every write or failure, so a large picture's memory is not held between calls.
constexpr size_t kShrunkBytes = 4 * 2 * 2;

// A pixel buffer, zeroed when made; large ones are backed by huge pages
// where the system offers them (a few page faults instead of thousands when
// a fresh buffer of a big picture is filled), and go back to the system when
// released.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  // Copying is refused because each buffer owns its block and frees it in its destructor, so two
  // copies would free one block twice.
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;
  ~PixelBuffer() { Release(); }

  // Discards the contents and makes room for `bytes`. False when memory runs
  // out.
  bool Resize(size_t bytes) {
    // The old block is freed before the new one is taken, so only one block is held at a time; on
    // failure the buffer is left with no block and data() returns null.
    Release();
    block_ = pixelmem::AllocateZeroed(bytes);
    return block_.data != nullptr;
  }

  uint8_t* data() const { return block_.data; }

 private:
  void Release() {
    pixelmem::Free(block_);
    // Resetting to an empty block leaves data() null.
    block_ = {};
  }

  pixelmem::Block block_;
};

// The single set of buffers, byte count, size, bitmap header, device context and level table that
// every effect reaches through Current() and the accessors below.
struct ModuleState {
  ModuleState() {
    work.Resize(kShrunkBytes);
    source.Resize(kShrunkBytes);
  }
  PixelBuffer work;
  PixelBuffer source;
  size_t bytes = kShrunkBytes;
  int32_t width = 0;
  int32_t height = 0;
  gdi::BITMAPINFOHEADER header;
  gdi::HDC dc = nullptr;
  // Scratch table that effects fill before use, for example the grey or level lookups of the
  // dithers.
  int32_t levels[kLevelTableSize] = {};
};

ModuleState& State() {
  // Built on the first call, so the two small buffers are allocated then.
  static ModuleState s;
  return s;
}

void Shrink() {
  ModuleState& s = State();
  s.work.Resize(kShrunkBytes);
  s.source.Resize(kShrunkBytes);
  s.bytes = kShrunkBytes;
}

// Nulling the handle after deleting it lets this run more than once, as the error paths of
// ApplyEffect do.
void ReleaseDC() {
  ModuleState& s = State();
  if (s.dc != nullptr) {
    gdi::DeleteDC(s.dc);
    s.dc = nullptr;
  }
}

// The routine of one row of the table.
void RunEffect(int effect) {
  switch (effect) {
    case 0: Smooth(); break;
    case 1: Sharpen(2); break;
    case 2: Blur(); break;
    case 3: BlurMore(); break;
    case 4: AddNoise(50); break;
    case 5: AddNoise(100); break;
    case 6: Aquarium(); break;
    case 7: Liquify(); break;
    // These five rows pass their own row number, so SwapChannels sees 8 to 12.
    case 8: case 9: case 10: case 11: case 12: SwapChannels(effect); break;
    case 13: KuwaharaFilter(); break;
    case 14: Sepia(128); break;
    case 15: Sepia(256); break;
    case 16: ThresholdBW(3158064); break;
    case 17: ThresholdBW(8421504); break;
    case 18: ThresholdBW(12632256); break;
    case 19: Charcoal(); break;
    case 20: DitherFloydSteinberg(3); break;
    case 21: DitherFloydSteinberg(6); break;
    case 22: DitherFloydSteinberg(10); break;
    case 23: DitherFloydSteinberg(15); break;
    case 24: DitherFloydSteinberg(20); break;
    case 25: DitherOrdered(); break;
    case 26: ReduceColor(4); break;
    case 27: ReduceColor(3); break;
    case 28: ReduceColor(2); break;
    case 29: ReduceColor(1); break;
    case 30: IncreaseColor(4); break;
    case 31: IncreaseColor(3); break;
    case 32: IncreaseColor(2); break;
    case 33: IncreaseColor(1); break;
    case 34: RemoveChannel(1); break;
    case 35: RemoveChannel(2); break;
    case 36: RemoveChannel(3); break;
    case 37: InvertChannel(0); break;
    case 38: InvertChannel(3); break;  // labelled blue, inverts the red byte
    case 39: InvertChannel(2); break;
    case 40: InvertChannel(1); break;  // labelled red, inverts the blue byte
    case 41: GrayScale(); break;
    case 42: Emboss(128, 128, 128); break;
    case 43: EmbossRed(); break;
    case 44: EmbossGreen(); break;
    case 45: EmbossBlue(); break;
    case 46: Engrave(); break;
    case 47: EngraveDeeper(); break;
    case 48: Diffuse(2); break;
    case 49: Diffuse(4); break;
    case 50: Diffuse(8); break;
    case 51: Diffuse(16); break;
    case 52: Woodcut(); break;
    case 53: Pixelate(2); break;
    case 54: Pixelate(4); break;
    case 55: Pixelate(8); break;
    case 56: Pixelate(16); break;
    case 57: Fog(50); break;
    case 58: Fog(120); break;
    case 59: Corrode(10); break;
    case 60: EdgeEnhance(0); break;
    case 61: EdgeEnhance(1); break;
    case 62: EdgeEnhance(2); break;
    case 63: Contour(); break;
    case 64: Freeze(1.1f); break;
    case 65: Freeze(1.5f); break;
    case 66: DarkMoon(); break;
    case 67: Yellow(); break;
    case 68: Decay(); break;
    case 69: Illusion(); break;
    case 70: PurpleRain(); break;
    case 71: Ghost(); break;
    case 72: Fire(); break;
    case 73: ColorFormula(6); break;
    case 74: ColorFormula(7); break;
    case 75: ColorFormula(11); break;
    case 76: ColorFormula(3); break;
    case 77: ColorFormula(1); break;
    case 78: ColorFormula(10); break;
    case 79: ColorFormula(9); break;
    case 80: ColorFormula(2); break;
    case 81: ColorFormula(4); break;
    case 82: ColorFormula(5); break;
    case 83: ColorFormula(0); break;
    case 84: ColorFormula(8); break;
    case 85: Brightness(10); break;
    case 86: Brightness(50); break;
    case 87: Brightness(-10); break;
    case 88: Brightness(-50); break;
    case 89: Contrast(50); break;
    case 90: Contrast(-50); break;
    case 91: MaximumFilter(); break;
    case 92: MinimumFilter(); break;
    case 93: AutoLevels(); break;
    case 94: DitherStucki(10); break;
    case 95: DitherBurkes(10); break;
    case 96: Gamma(150); break;
    case 97: Gamma(50); break;
    // Numbers 0 to 97 are handled; ApplyEffect also passes only numbers below kEffectCount.
    default: break;  // any other number runs nothing
  }
}

}  // namespace

namespace detail {
Picture Current() {
  ModuleState& s = State();
  // Copies the pointers, not the pixels, so a Picture taken before ReadBoxPixels or Shrink points
  // at freed buffers.
  return Picture{s.work.data(), s.source.data(), s.width, s.height};
}
}  // namespace detail

uint8_t* WorkPixels() { return State().work.data(); }
uint8_t* SourcePixels() { return State().source.data(); }
size_t BufferBytes() { return State().bytes; }
int32_t PictureWidth() { return State().width; }
int32_t PictureHeight() { return State().height; }
int32_t* LevelTable() { return State().levels; }

void ReadBoxPixels(toolkit::PictureBox& box) {
  ModuleState& s = State();
  gdi::HBITMAP bitmap = box.Image();
  s.width = bitmap != nullptr ? bitmap->width : 0;
  s.height = bitmap != nullptr ? bitmap->height : 0;
  ReleaseDC();
  s.dc = gdi::CreateCompatibleDC(nullptr);
  // Rows padded to whole 32-bit words; at 32 bits a pixel that is always width * 4, as
  // Picture::stride assumes. Width 5: (160 + 31) / 32 * 4 = 20.
  const int64_t stride = ((static_cast<int64_t>(s.width) * 32 + 31) / 32) * 4;
  s.header = gdi::BITMAPINFOHEADER{};
  s.header.biWidth = s.width;
  // A negative height asks for top-down rows, so byte offset 0 is the top-left pixel.
  s.header.biHeight = -s.height;
  s.header.biSizeImage = static_cast<uint32_t>(stride * s.height);
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(s.height);
  // Earlier contents are discarded; the new buffers need no clearing because
  // the reads below fill every byte.
  s.bytes = 0;
  // If either allocation fails, both buffers go back to the small size and error 7 is thrown,
  // which ApplyEffect turns into false.
  if (!s.work.Resize(bytes) || !s.source.Resize(bytes)) {
    Shrink();
    throw vb::Error(7, "Out of memory");
  }
  s.bytes = bytes;
  // A zero-sized picture keeps empty buffers and reads nothing.
  if (bitmap == nullptr || bytes == 0) return;
  // Both buffers start with the same pixels: work receives the result, while source stays the
  // original for effects that must read neighbours not yet written.
  gdi::GetDIBits(s.dc, bitmap, 0, static_cast<uint32_t>(s.height), s.work.data(), s.header);
  gdi::GetDIBits(s.dc, bitmap, 0, static_cast<uint32_t>(s.height), s.source.data(), s.header);
}

void WriteBoxPixels(toolkit::PictureBox& box) {
  ModuleState& s = State();
  gdi::HBITMAP bitmap = box.Image();
  // The result is written back only when there is a picture and a buffer to copy; the device
  // context is released and the buffers are shrunk in every case.
  if (bitmap != nullptr && s.width > 0 && s.height > 0 && s.bytes > 0) {
    gdi::SetDIBits(s.dc, bitmap, 0, static_cast<uint32_t>(s.height), s.work.data(), s.header);
  }
  ReleaseDC();
  Shrink();
}

bool ApplyEffect(toolkit::PictureBox& box, int16_t effectNumber) {
  gdi::HBITMAP bitmap = box.Image();
  // A missing or empty image counts as success, with nothing read or changed.
  if (bitmap == nullptr || bitmap->width <= 0 || bitmap->height <= 0) return true;
  try {
    ReadBoxPixels(box);
    // Numbers out of range still read and write the picture, leaving it unchanged.
    if (effectNumber >= 0 && effectNumber < kEffectCount) RunEffect(effectNumber);
  } catch (const vb::Error&) {
    ReleaseDC();
    Shrink();
    return false;
  } catch (const std::bad_alloc&) {
    ReleaseDC();
    Shrink();
    return false;
  }
  WriteBoxPixels(box);
  box.Refresh();
  return true;
}

// Interface text 300 is split at '|' and field n + 1 is returned, so field 0 is never a label. For
// "A|B|C", n = 0 gives "B", n = 1 gives "C", and n = 2 runs off the end and gives an empty string.
std::string EffectLabel(int n) {
  if (n < 0) return {};
  const std::string text = uitext::InterfaceText(300);
  std::string_view rest(text);
  for (int i = 0;; ++i) {
    const size_t bar = rest.find('|');
    if (i == n + 1) return std::string(rest.substr(0, bar));
    if (bar == std::string_view::npos) return {};
    rest.remove_prefix(bar + 1);
  }
}

}  // namespace modImageEffect
