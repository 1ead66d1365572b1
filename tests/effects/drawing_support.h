// Fixtures of the drawing tests: a bitmap in its own device context, and
// reference pictures rendered from SVG by an outside renderer.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/gdi.h"
#include "support/testutil.h"

namespace drawtest {

// A top-down 32-bit bitmap selected into its own device context, fully
// transparent at the start.
struct Canvas {
  gdi::HDC dc = nullptr;
  gdi::HBITMAP bmp = nullptr;
  gdi::HBITMAP prev = nullptr;
  int w = 0, h = 0;
  Canvas(int width, int height) : w(width), h(height) {
    dc = gdi::CreateCompatibleDC();
    bmp = gdi::CreateDIBSection(width, -height, 32);
    prev = gdi::SelectObject(dc, bmp);
  }
  ~Canvas() {
    gdi::SelectObject(dc, prev);
    gdi::DeleteObject(bmp);
    gdi::DeleteDC(dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  uint8_t* Px(int x, int y) const { return bmp->RowTop(y) + x * 4; }
  int A(int x, int y) const { return Px(x, y)[3]; }
  int B(int x, int y) const { return Px(x, y)[0]; }
  int G(int x, int y) const { return Px(x, y)[1]; }
  int R(int x, int y) const { return Px(x, y)[2]; }
  void Fill(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = Px(x, y);
        p[0] = b, p[1] = g, p[2] = r, p[3] = a;
      }
    }
  }
  std::vector<uint8_t> Alpha() const {
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) out.push_back(static_cast<uint8_t>(A(x, y)));
    }
    return out;
  }
  int64_t CountAlphaAbove(int threshold) const {
    int64_t n = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) n += A(x, y) > threshold;
    }
    return n;
  }
  // Bounding box of the pixels with alpha > 0: left, top, right, bottom
  // (inclusive); false when there are none.
  bool InkBox(int& l, int& t, int& r, int& b) const {
    l = w, t = h, r = -1, b = -1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (A(x, y) == 0) continue;
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
      }
    }
    return r >= 0;
  }
};

inline bool HaveSvgTools() { return testutil::HaveTool("rsvg-convert") && testutil::HaveTool("convert"); }

// Renders an SVG document (of the canvas size) with rsvg-convert and returns
// its alpha channel, top row first.
inline bool RenderSvgAlpha(const std::string& svgBody, int w, int h, std::vector<uint8_t>& alpha) {
  testutil::TempDir dir;
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(w) + "' height='" +
                          std::to_string(h) + "'>" + svgBody + "</svg>";
  if (!testutil::WriteFile(dir.File("a.svg"), std::vector<uint8_t>(svg.begin(), svg.end()))) return false;
  const std::string cmd = "rsvg-convert -f png -o " + testutil::ShellQuote(dir.File("a.png")) + " " +
                          testutil::ShellQuote(dir.File("a.svg")) + " && convert " +
                          testutil::ShellQuote(dir.File("a.png")) + " -alpha on -depth 8 " +
                          testutil::ShellQuote("pam:" + dir.File("a.pam"));
  if (testutil::Run(cmd + " 2>&1") != 0) return false;
  testutil::NetPbm pam;
  if (!testutil::ReadNetPbm(dir.File("a.pam"), pam) || pam.width != w || pam.height != h || pam.depth != 4) {
    return false;
  }
  alpha.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = pam.samples[i * 4 + 3];
  return true;
}

struct MaskDiff {
  int maxDiff = 0;
  double meanDiff = 0;
  int64_t over = 0;  // pixels differing by more than the tolerance
};

inline MaskDiff CompareMasks(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
  MaskDiff d;
  double sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int diff = std::abs(int(a[i]) - int(b[i]));
    d.maxDiff = std::max(d.maxDiff, diff);
    sum += diff;
    d.over += diff > tolerance;
  }
  d.meanDiff = a.empty() ? 0 : sum / static_cast<double>(a.size());
  return d;
}

}  // namespace drawtest
