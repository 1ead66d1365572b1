// One composition, as compose-dump runs it, with every setting of the
// catalogue chosen by the input: kept, one of its choices, a hostile value
// from a table, a number from the input, or raw input bytes. The source is
// one of a few odd pictures (1 x 1, 1 x 5000, 5000 x 1, grey, palette,
// 16-bit, alpha, 33000 x 2, 2 x 33000, 65537 x 2, 2 x 65537, a JPEG) or
// none. The output is
// written in the chosen format.
//
// Input layout: byte 0 picks the source, byte 1 the workspace; then, for
// each setting row in catalogue order, one operation byte and its operands
// (an input that runs out keeps the remaining defaults).
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/interface_texts.h"
#include "app/settings_catalogue.h"
#include "engine/engine.h"
#include "entries/fuzz_entries.h"
#include "image/c32bppDIB.h"
#include "listcontrol/list_store.h"
#include "platform/base/modCommon.h"
#include "platform/ports/ui_port.h"

namespace codecs::fuzz {

namespace {

// ---- the odd sources, written once per process as PNG files ---------------

void PutBe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(png, static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBe32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A PNG of w x h with the given colour type and depth; `sample(x, y, c)`
// gives channel c of a pixel (0..255, widened for 16 bits).
template <typename Sample>
std::vector<uint8_t> MakePng(uint32_t w, uint32_t h, uint8_t colourType, uint8_t depth, int channels,
                             const std::vector<uint8_t>& palette, const std::vector<uint8_t>& transparency,
                             Sample sample) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBe32(ihdr, w);
  PutBe32(ihdr, h);
  ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  if (!palette.empty()) Chunk(png, "PLTE", palette);
  if (!transparency.empty()) Chunk(png, "tRNS", transparency);
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    for (uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        const uint8_t v = sample(x, y, c);
        raw.push_back(v);
        if (depth == 16) raw.push_back(static_cast<uint8_t>(v ^ 0x5A));
      }
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(packedSize);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", {});
  return png;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

struct Surroundings {
  std::string folder;  // private to this process, with "/"
  std::vector<std::string> sources;
};

const Surroundings& Prepare() {
  static const Surroundings s = [] {
    Surroundings r;
    std::string pattern = modCommon::TempFolder() + "compose-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    r.folder = pattern + "/";
    const auto gradient = [](uint32_t x, uint32_t y, int c) {
      return static_cast<uint8_t>(x * 7 + y * 13 + static_cast<uint32_t>(c) * 50);
    };
    std::vector<uint8_t> palette, alphas;
    for (int i = 0; i < 16; ++i) {
      palette.insert(palette.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), 128});
      alphas.push_back(static_cast<uint8_t>(i * 17));
    }
    const struct {
      const char* name;
      std::vector<uint8_t> bytes;
    } files[] = {
        {"one.png", MakePng(1, 1, 2, 8, 3, {}, {}, gradient)},
        {"tall.png", MakePng(1, 5000, 6, 8, 4, {}, {}, gradient)},
        {"wide.png", MakePng(5000, 1, 2, 8, 3, {}, {}, gradient)},
        {"grey.png", MakePng(40, 30, 0, 8, 1, {}, {}, gradient)},
        {"palette.png", MakePng(40, 30, 3, 8, 1, palette, alphas,
                                [](uint32_t x, uint32_t y, int) { return static_cast<uint8_t>((x + y) % 16); })},
        {"deep.png", MakePng(40, 30, 2, 16, 3, {}, {}, gradient)},
        {"alpha.png", MakePng(40, 30, 6, 8, 4, {}, {}, gradient)},
        {"greyalpha.png", MakePng(3, 70, 4, 16, 2, {}, {}, gradient)},
        // Wider and taller than the drawing library holds in one piece.
        {"panorama.png", MakePng(33000, 2, 2, 8, 3, {}, {}, gradient)},
        {"tower.png", MakePng(2, 33000, 6, 8, 4, {}, {}, gradient)},
        // Longer than any 16-bit side.
        {"strip.png", MakePng(65537, 2, 0, 8, 1, {}, {}, gradient)},
        {"column.png", MakePng(2, 65537, 2, 8, 3, {}, {}, gradient)},
    };
    for (const auto& f : files) {
      if (!WriteBytes(r.folder + f.name, f.bytes)) std::abort();
      r.sources.push_back(r.folder + f.name);
    }
    // A JPEG by the program's own writer.
    c32bppDIB jpeg;
    if (jpeg.InitializeDIB(33, 17)) {
      for (int y = 0; y < 17; ++y) {
        uint8_t* row = jpeg.RowTop(y);
        for (int x = 0; x < 33 * 4; ++x) row[x] = static_cast<uint8_t>(x * 5 + y * 9);
      }
      if (jpeg.SaveToFile_JPG(r.folder + "photo.jpg", 80, false)) r.sources.push_back(r.folder + "photo.jpg");
    }
    // A mask folder beside "the program" holding one of the pictures.
    const std::string masks = r.folder + "Mask";
    ::mkdir(masks.c_str(), 0700);
    WriteBytes(masks + "/m.png", files[6].bytes);
    WriteBytes(masks + "/tall.png", files[1].bytes);
    r.sources.push_back("");  // no source
    // Nothing stays behind in the temporary folder.
    static std::string folder = r.folder;
    std::atexit([] {
      for (const char* name : {"one.png", "tall.png", "wide.png", "grey.png", "palette.png", "deep.png", "alpha.png",
                               "greyalpha.png", "panorama.png", "tower.png", "strip.png", "column.png", "photo.jpg",
                               "Mask/m.png", "Mask/tall.png"}) {
        ::unlink((folder + name).c_str());
      }
      ::rmdir((folder + "Mask").c_str());
      ::rmdir(folder.c_str());
    });
    return r;
  }();
  return s;
}

// ---- the input reader ----------------------------------------------------

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
  }
  std::string Bytes(size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Values that have broken or might break a number or text reader.
const char* const kHostile[] = {
    "", "0", "-1", "1", "-0", " 12 ", "1.5", "0.5", "2.5", "-2.5", "255", "256", "32767", "32768", "-32768",
    "-32769", "65535", "65536", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296",
    "99999999999999999999", "100000000000000000000000", "100000000000000000000000%", "1e308", "1e309", "NaN",
    "nan", "inf", "-inf", "Infinity", "0x10", "x", "%", "x%", "%x", "xx", "1x", "x1", "0x0", "1x1", "1x0",
    "-5x-5", "16384x16384", "16385x1", "1x16385", "16384x2048", "8192x4096", "5793x5793", "65536x1", "1x65536",
    "100000x100000", "2147483648x1", "1e23x1e23", "240x240x240", "240X240", "300%", "1000%", "0.0001%", "-50%",
    "1e23%", "50%x50%", "-1%x-1%", "100%x100%", "35x35", "-35x-35", "15%x10%", "2000", "5000", "2160", "2161",
    "72", "8.25", "180", "181", "0.01", "1e-300", "FFFFFF", "GG00FF", "1234567", "#FF00FF", "\\n", "\\n\\n\\n",
    "a\\nb\\nc", "\xE4\xBD\xA0\xE5\xA5\xBD", "\xFF\xFE\xFD", "\x80", "DejaVu Sans", "Verdana",
    "A very long face name that no font on any machine has, at all, ever",
    "无", "是", "否", "平铺", "中心", "大头帖尺寸优先", "原始尺寸", "m.png", "tall.png", "../m.png", "/etc/passwd",
    "jpg", "png", "bmp", "tga", "gif", "tif", "webp", "@source", "@mask", "@folder", "/nonexistent/folder",
};
constexpr size_t kHostileCount = sizeof kHostile / sizeof kHostile[0];

// Placeholders of the table that name this process's files.
std::string Resolve(const std::string& value, const Surroundings& s, const std::string& source) {
  if (value == "@source") return source;
  if (value == "@mask") return s.folder + "Mask/m.png";
  if (value == "@folder") return s.folder;
  return value;
}

std::string ChooseValue(Input& in, const listcontrol::ListItem& row, const Surroundings& s,
                        const std::string& source) {
  const uint8_t op = in.Byte();
  switch (op % 6) {
    case 0:
    case 1: {  // one of the row's choices
      const std::vector<std::string_view> choices = listcontrol::SplitChoices(row.ComboBoxItems);
      if (choices.empty()) return row.Text;
      return std::string(choices[in.Byte() % choices.size()]);
    }
    case 2:  // a hostile value
      return Resolve(kHostile[in.Byte() % kHostileCount], s, source);
    case 3: {  // a number from the input, whole or with a fraction, maybe a size or percentage
      const int32_t n = static_cast<int32_t>(in.Word());
      const uint8_t form = in.Byte();
      std::string text = std::to_string(form & 1 ? n % 100000 : n);
      // Each piece appended on its own: GCC 12 at -O3 takes "x" + text for
      // an overlapping copy (-Wrestrict, GCC bug 105651).
      if (form & 2) {
        text += '.';
        text += std::to_string(in.Byte());
      }
      if (form & 4) {
        text += 'x';
        text += std::to_string(static_cast<int32_t>(in.Word()) % 100000);
      }
      if (form & 8) text += "%";
      return text;
    }
    case 4:  // raw bytes
      return in.Bytes(in.Byte() % 48);
    default:  // kept
      return row.Text;
  }
}

}  // namespace

int Compose(const uint8_t* data, size_t size) {
  const Surroundings& s = Prepare();
  static bool once = [] {
    app::InstallBuiltInTexts();
    uiport::Handlers answers;
    answers.askYesNo = [](const std::string&, const std::string&, uiport::Icon, bool) { return true; };
    answers.showMessage = [](const std::string&, const std::string&, uiport::Icon) {};
    uiport::Install(answers);
    return true;
  }();
  (void)once;

  Input in(data, size);
  const std::string source = s.sources[in.Byte() % s.sources.size()];
  static constexpr int kWorkspaces[][2] = {{320, 240}, {1, 1}, {64, 600}, {600, 64}};
  const auto& workspace = kWorkspaces[in.Byte() % 4];

  listcontrol::ListStore list;
  app::AddCatalogueDefaults(list);
  for (int32_t i = 0; i < list.ListCount() && !in.Empty(); ++i) {
    const listcontrol::ListItem* row = list.Row(i);
    if (row == nullptr || row->ListKey.empty() || row->ModeStyle == listcontrol::ModeStyleHeader ||
        row->ModeStyle == listcontrol::ModeStyleButton) {
      continue;
    }
    const std::string key = row->ListKey;
    std::string value = ChooseValue(in, *row, s, source);
    list.SetListFromKey(key, std::move(value));
  }

  engine::MainWindowState window;
  engine::Engine composer(list, window);
  composer.MaskFolders = {s.folder + "Mask"};
  // The fuzz run keeps every composition small; the limits that follow the
  // output's size (fonts) follow this one.
  composer.MaxOutputPixels = int64_t{1} << 20;
  composer.picBack.SetSize(workspace[0], workspace[1]);
  window.SourceFileName = source;
  // The format names the encoder; the file stays in the private folder.
  std::string extension = list.ListFromKey("ImageFormat");
  if (extension.size() > 8 || extension.find('/') != std::string::npos) extension = "bin";
  const std::string output = s.folder + "out." + extension;
  composer.CreateImage(output, true, true);
  // The redisplay path reads the cached result back.
  composer.CreateImage(output, false, false);
  ::unlink(output.c_str());
  return 0;
}

}  // namespace codecs::fuzz
