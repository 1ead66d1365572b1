// The crop-region mode of the main window: the switch (F3) that enters it,
// showing the whole source in the crop view with the selection rectangle,
// or leaves it, composing the picture cut where the rectangle is; the
// rectangle's rules; and the crop view's mouse.
#include <algorithm>
#include <cmath>

#include "platform/base/vb.h"
#include "platform/ports/ui_port.h"
#include "windows/WebPage.h"
#include "windows/frmMain_logic.h"
#include "windows/frmMain_parts.h"

namespace windows {

using formparts::ReadyScope;
using formparts::RoundEven;
using formparts::T;

bool SizeRatio(const std::string& sizeText, double& ratio) {
  const size_t x1 = sizeText.find('x');
  if (x1 == std::string::npos) return false;
  const size_t x2 = sizeText.find('x', x1 + 1);
  double w = 0, h = 0;
  if (!vb::TryParseNumber(std::string_view(sizeText).substr(0, x1), w)) return false;
  if (!vb::TryParseNumber(std::string_view(sizeText).substr(x1 + 1, x2 == std::string::npos ? std::string::npos : x2 - x1 - 1), h))
    return false;
  w = static_cast<float>(w);
  h = static_cast<float>(h);
  if (h == 0 || !std::isfinite(w / h)) return false;
  ratio = w / h;
  return true;
}

Rect EnterCropRect(bool ratioKnown, double ratio, double pw, double ph, int32_t cropOffset, double previewScale,
                   const Rect& old) {
  Rect r = old;
  // An unknown ratio fails the test, which takes the full-height branch
  // with the width left as it was.
  if (!ratioKnown || ratio < pw / ph) {
    r.Top = 0;
    r.Height = ph;
    if (ratioKnown) r.Width = ratio * ph;
    if (cropOffset == -1) {
      r.Left = (pw - r.Width) / 2;
    } else {
      r.Left = std::clamp(cropOffset * previewScale, 0.0, std::max(0.0, pw - r.Width));
    }
  } else {
    r.Left = 0;
    r.Width = pw;
    r.Height = pw / ratio;
    if (cropOffset == -1) {
      r.Top = (ph - r.Height) / 2;
    } else {
      r.Top = std::clamp(cropOffset * previewScale, 0.0, std::max(0.0, ph - r.Height));
    }
  }
  return r;
}

CropCursor CropZone(const Rect& r, double x, double y) {
  const double L = r.Left, T = r.Top, W = r.Width, H = r.Height;
  auto in = [](double v, double a, double b) { return v > a && v < b; };
  const bool left = in(x, L - 3, L + 3), right = in(x, L + W - 3, L + W + 3);
  const bool top = in(y, T - 3, T + 3), bottom = in(y, T + H - 3, T + H + 3);
  if (left && top) return CropCursor::SizeNWSE;
  if (right && bottom) return CropCursor::SizeNWSE;
  if (right && top) return CropCursor::SizeNESW;
  if (left && bottom) return CropCursor::SizeNESW;
  const bool midX = in(x, L + 4, L + W - 4), midY = in(y, T + 4, T + H - 4);
  if (midX && (top || bottom)) return CropCursor::SizeNS;
  if (midY && (right || left)) return CropCursor::SizeWE;
  return CropCursor::Cross;
}

bool CropOffsetOf(const Rect& r, double previewScale, int32_t& offset) {
  if (previewScale == 0) return false;
  const double v = r.Top / previewScale + r.Left / previewScale;
  if (!std::isfinite(v) || std::fabs(v) > 2e9) return false;
  offset = RoundEven(v);
  return true;
}

std::string NoCropViewMessage(const std::string& path, int32_t width, int32_t height, bool narrow) {
  return "来源图片（" + std::to_string(width) + "x" + std::to_string(height) + "）太细长，在工作区里显示不到一个像素" +
         (narrow ? "宽" : "高") + "，无法切换图片选区：\n" + path;
}

void MainForm::mnuSelectRegion_Click() {
  if (state.SourceFileName.empty()) return;
  if (ListboxVisible && IsReady) {
    timers_.Kill(kTimer1);
    SlideSettingsPanel(true);
  }
  ReadyScope busy(IsReady);
  // The switch runs no event loop of its own: a second F3 pressed while it
  // works (or queued behind it) switches back once this switch is done,
  // never from inside it, where it would find crop mode half entered.
  host_.HoldInput(true);
  const std::string size = Listbox1.ListFromKey("ImageSize");
  if (!picPreviewVisible && size.find('x') != std::string::npos) {
    EnterCropMode();
  } else {
    LeaveCropMode();
  }
  host_.Sync();
  host_.HoldInput(false);
}

void MainForm::EnterCropMode() {
  int32_t w = 0, h = 0;
  // A source that can no longer be read gives no crop view: the composition
  // of F5 ends on it, telling why (once while it stays so), and the
  // workspace shows no picture.
  if (!engine.ProbeSize(state.SourceFileName, w, h) || w <= 0 || h <= 0) {
    Compose("", SaveNowOn(), true);
    return;
  }
  Label1Caption = T(297);
  Button1Visible = false;
  Button2CameraVisible = false;
  // The crop view stands alone: the composition, its rulers, reflection and
  // status line go.
  engine.picBack.Cls();
  engine.picBack.Refresh();
  host_.Sync();
  host_.PaintNow();
  const bool shown = engine.ShowImage(picPreview, state.SourceFileName,
                                      {.Style = 5, .newWidth = WorkspaceWidth, .newHeight = WorkspaceHeight});
  PreviewWidth = picPreview.PixelWidth();
  PreviewHeight = picPreview.PixelHeight();
  const auto noCropView = [this] {
    const BrowserViewItems items = ViewItems(WebBrowserVisible, false);
    Button1Visible = items.panelTab;
    Button2CameraVisible = items.cameraButton;
    Label1Caption.clear();
  };
  if (!shown && PreviewWidth > 0 && PreviewHeight > 0) {
    // Its header gave a size, but the picture itself does not decode (a
    // damaged file): no crop view, and the composition of F5 tells why.
    noCropView();
    picPreview.SetSize(0, 0);
    PreviewWidth = PreviewHeight = 0;
    Compose("", SaveNowOn(), true);
    return;
  }
  if (PreviewWidth <= 0 || PreviewHeight <= 0) {
    noCropView();
    // No crop view after all: the workspace shows the composition again,
    // and a message says why.
    ShowCompositionAgain();
    host_.Sync();
    uiport::ShowMessage(NoCropViewMessage(state.SourceFileName, w, h, PreviewWidth <= 0), "Deverovu",
                        uiport::Icon::Exclamation);
    return;
  }
  PreviewLeft = (WorkspaceWidth - PreviewWidth) / 2.0;
  PreviewTop = (WorkspaceHeight - PreviewHeight) / 2.0;
  double ratio = 0;
  const bool known = SizeRatio(Listbox1.ListFromKey("ImageSize"), ratio);
  Shape1 = EnterCropRect(known, ratio, PreviewWidth, PreviewHeight, state.CropOffset, state.PreviewScale, Shape1);
  Shape1Solid = false;
  picPreviewVisible = true;
}

void MainForm::LeaveCropMode() {
  Label1Caption.clear();
  const BrowserViewItems items = ViewItems(WebBrowserVisible, false);
  Button1Visible = items.panelTab;
  Button2CameraVisible = items.cameraButton;
  host_.Sync();
  host_.PaintNow();
  int32_t offset = 0;
  if (state.PreviewScale > 0 && picPreviewVisible && CropOffsetOf(Shape1, state.PreviewScale, offset))
    state.CropOffset = offset;
  picPreviewVisible = false;
  Compose("", SaveNowOn(), true);
}

void MainForm::picPreview_MouseDown(int button, double x, double y) {
  if (button != 1 || !CropMode()) return;
  pressX_ = x;
  pressY_ = y;
  const Rect& r = Shape1;
  if (x > r.Left && x < r.Left + r.Width && y > r.Top && y < r.Top + r.Height) {
    Shape1Solid = true;
    grabX_ = x - r.Left;
    grabY_ = y - r.Top;
  } else {
    Shape1Solid = false;
    Shape1.Width = 0;
    Shape1.Height = 0;
  }
  host_.Sync();
}

void MainForm::picPreview_MouseMove(int button, double x, double y) {
  if (!CropMode()) return;
  const double pw = PreviewWidth, ph = PreviewHeight;
  x = std::clamp(x, 0.0, pw);
  y = std::clamp(y, 0.0, ph);
  Rect& r = Shape1;
  if (button == 0) {
    host_.SetCropCursor(CropZone(r, x, y));
    return;
  }
  if (button != 1) return;
  if (Shape1Solid) {
    host_.SetCropCursor(CropCursor::SizeAll);
    if (x - grabX_ < 0) {
      x = grabX_;
    } else if (r.Width - grabX_ + x > pw) {
      x = pw - (r.Width - grabX_);
    }
    if (y - grabY_ < 0) {
      y = grabY_;
    } else if (r.Height - grabY_ + y > ph) {
      y = ph - (r.Height - grabY_);
    }
    r.Left = x - grabX_;
    r.Top = y - grabY_;
  } else {
    double ratio = 0;
    if (SizeRatio(Listbox1.ListFromKey("ImageSize"), ratio)) {
      // A known output ratio is kept while the rectangle is placed.
      if (ratio < pw / ph) {
        r.Top = 0;
        r.Height = ph;
        r.Width = ratio * ph;
        r.Left = std::max(0.0, std::min(x, pw - r.Width));
      } else {
        r.Left = 0;
        r.Width = pw;
        r.Height = pw / ratio;
        r.Top = std::max(0.0, std::min(y, ph - r.Height));
      }
    } else if (!(r.Left <= x && x <= r.Left + r.Width && r.Top <= y && y <= r.Top + r.Height)) {
      r.Left = std::min(pressX_, x);
      r.Width = std::fabs(pressX_ - x);
      r.Top = std::min(pressY_, y);
      r.Height = std::fabs(pressY_ - y);
    }
  }
  host_.Sync();
}

void MainForm::picPreview_MouseUp() {
  if (!CropMode()) return;
  Shape1Solid = false;
  host_.SetCropCursor(CropCursor::Default);
  host_.FocusCropView();
  host_.Sync();
}

}  // namespace windows
