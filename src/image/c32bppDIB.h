// The image surface: one 32-bit picture with premultiplied alpha.
//
// Pixel layout: 4 bytes a pixel in the order blue, green, red, alpha;
// premultiplied (a colour byte holds colour x alpha / 255); rows bottom-up (the
// first row in memory is the bottom row); stride exactly Width x 4. Callers
// that count y from the top find row y at (Height - y - 1) x Width x 4.
//
// The members are grouped by the file that implements them. The loading and
// saving members pick a reader or writer, so they live with the codecs
// (src/codecs/, library dv_codecs); the surface core knows no file format:
//   c32bppDIB.cpp          life cycle, properties, own device context, swap
//   c32bppDIB_render.cpp   Render: front end, AlphaBlend and GDI+ back ends
//   c32bppDIB_blend.cpp    the pixel blend back end
//   c32bppDIB_stretch.cpp  mirror, light and stretch steps
//   c32bppDIB_rotate.cpp   rotated render
//   codecs/c32bppDIB_load.cpp  loading through the reader order
//   codecs/c32bppDIB_save.cpp  saving and PNG properties
//   c32bppDIB_pixels.cpp   pixel access, bit export, regions, copy and resize
//   c32bppDIB_text.cpp     text on a surface
//   c32bppDIB_tiles.cpp    tiles, checkerboard, drop shadows
//   c32bppDIB_adjust.cpp   whole-surface adjustments, tokens, file lists
#pragma once

#include <cairo.h>

#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/fileio.h"
#include "platform/draw/gdi.h"

typedef struct _GdkPixbuf GdkPixbuf;

class cGDIPlus;
class cPNGwriter;
namespace dragdrop {
struct DataObject;
}
namespace text {
struct PixelFont;
}

// Where a surface's pixels came from.
namespace ImageTypes {
constexpr int32_t None = -1;
constexpr int32_t Blank = 0;
constexpr int32_t OpaqueBitmap = 1;
constexpr int32_t Metafile = 2;
constexpr int32_t Icon = 3;
constexpr int32_t EnhancedMetafile = 4;
constexpr int32_t Cursor = 5;
constexpr int32_t StraightAlpha = 6;
constexpr int32_t Premultiplied = 7;
constexpr int32_t IconAlpha = 8;
constexpr int32_t GIF = 9;
constexpr int32_t PNG = 10;  // also anything decoded by the platform decoder
constexpr int32_t PNGIcon = 11;
constexpr int32_t CursorAlpha = 12;
constexpr int32_t CheckerBoard = 64;
constexpr int32_t TGA = 128;
}  // namespace ImageTypes

// Capability bits of OSFlags.
namespace OSFlagBits {
constexpr uint32_t AlphaBlend = 1;
constexpr uint32_t GDIplus = 2;
constexpr uint32_t NT5 = 8;
constexpr uint32_t Win9x = 16;
constexpr uint32_t NoGDIplus = 32;
constexpr uint32_t Unicode = 64;
}  // namespace OSFlagBits

class c32bppDIB {
 public:
  c32bppDIB();
  ~c32bppDIB();
  c32bppDIB(const c32bppDIB&) = delete;
  c32bppDIB& operator=(const c32bppDIB&) = delete;

  // ---- properties --------------------------------------------------------
  bool Alpha() const { return m_Alpha; }
  void SetAlpha(bool value) { m_Alpha = value; }
  bool HighQualityInterpolation() const { return m_HighQualityInterpolation; }
  void SetHighQualityInterpolation(bool value) { m_HighQualityInterpolation = value; }
  int32_t ImageType() const { return m_ImageType; }
  bool ManageOwnDC() const { return m_ManageOwnDC; }
  void SetManageOwnDC(bool value);
  bool isAlphaBlendFriendly() const { return (m_OSFlags & OSFlagBits::AlphaBlend) != 0; }
  void SetisAlphaBlendFriendly(bool value);
  bool isGDIplusEnabled() const { return (m_OSFlags & OSFlagBits::GDIplus) != 0; }
  void SetisGDIplusEnabled(bool value);
  uint32_t gdiToken() const { return m_gdiToken; }
  void SetgdiToken(uint32_t token);
  const std::any& Tag() const { return m_Tag; }
  void SetTag(std::any value) { m_Tag = std::move(value); }
  bool KeepGDIplusActive() const { return m_KeepGDIplusActive; }
  void SetKeepGDIplusActive(bool value);
  int32_t Width() const { return m_Width; }
  int32_t Height() const { return m_Height; }
  uint8_t* BitsPointer() const { return m_Bits; }
  int32_t scanWidth() const { return m_Width * 4; }
  gdi::HBITMAP Handle() const { return m_hDIB; }
  bool isZlibEnabled() const;
  uint32_t OSFlags() const { return m_OSFlags; }
  // Test hook: replaces the capability flags (for example to take AlphaBlend
  // away and reach the pixel path).
  void SetOSFlagsForTesting(uint32_t flags) { m_OSFlags = flags; }

  // ---- loading (codecs/c32bppDIB_load.cpp) ---------------------------------
  bool LoadPicture_File(const std::string& filename, int32_t iconCx = 0, int32_t iconCy = 0, bool SaveFormat = false,
                        int32_t iconBitDepth = 32);
  // Whether the start of a picture file (`head`, its first `size` bytes, of
  // `fileBytes` in all) already refuses it for the reader order, so that the
  // rest need not be read (imageio::ReadPictureFile): data that starts with
  // no reader's signature and no TGA header the file could hold is no
  // picture, and a TGA header beyond the limits too large; a start that
  // every reader of its format refuses (a header beyond the limits, or one
  // the rest of the file cannot fill or the reader refuses, PNG chunks or
  // image data the reader refuses) refuses it as its decode would: as the
  // program's PNG, BMP and GIF readers read those formats
  // (cPNGparser::StartRefusal, cBMPparser::StartRefusal,
  // cGIFparser::StartRefusal), as the platform decoder reads the others
  // (imageio::HeaderRefusal), and as the TGA reader, last in the order,
  // refuses it too. Ok when the start does not decide.
  static fileio::IoResult FileStartRefusal(const uint8_t* head, size_t size, uint64_t fileBytes);
  bool LoadPicture_Stream(const std::vector<uint8_t>& inStream, int32_t iconCx = 0, int32_t iconCy = 0,
                          int32_t streamStart = 0, int32_t streamLength = 0, bool SaveFormat = false,
                          int32_t iconBitDepth = 32);
  bool LoadPicture_Resource(const std::string& ResIndex, const std::string& ResSection, int32_t iconCx = 0,
                            int32_t iconCy = 0, int32_t streamStart = 0, int32_t streamLength = 0,
                            int32_t iconBitDepth = 32);
  bool LoadPicture_StdPicture(GdkPixbuf* Picture);
  bool LoadPicture_ByHandle(cairo_surface_t* Handle);
  bool LoadPicture_ClipBoard();
  bool LoadPicture_FromOrignalFormat(int32_t iconCx = 0, int32_t iconCy = 0, int32_t iconBitDepth = 0);
  bool GetOrginalFormat(std::vector<uint8_t>& outStream) const;
  // One row per entry of the kept icon or cursor file: width, height, bit
  // depth and a colour value (2, 4, 16, 256; 16776960 for other depths below
  // 24, -16777216 for 24, -1 above); the count of rows is returned.
  int32_t SourceIconSizes(std::vector<std::array<int32_t, 4>>& sizeArray) const;

  // ---- pixel access (c32bppDIB_pixels.cpp) -------------------------------
  void ScaleImage(int32_t destWidth, int32_t destHeight, int32_t& newWidth, int32_t& newHeight,
                  int32_t ScaleMode = 1) const;
  int32_t GetPixel(int32_t x, int32_t Y, int32_t* AlphaValue = nullptr, bool asPreMultiplied = false) const;
  int32_t GetPixelAlphaValue(int32_t x, int32_t Y, int32_t* AlphaValue = nullptr, bool asPreMultiplied = false) const;
  bool GetDIBbits(std::vector<uint8_t>& outStream, bool as2dArray = true, bool asBGRformat = true, bool as32bpp = true,
                  bool asWordAligned = true, bool asBottomUp = true, int32_t x = 0, int32_t Y = 0, int32_t Width = 0,
                  int32_t Height = 0, bool asPreMultiplied = true) const;
  uint8_t* SetPixel(int32_t x, int32_t Y, int32_t color, int32_t AlphaValue = 255, bool isPreMultiplied = false);
  bool SetDIBbits(const std::vector<uint8_t>& inStream, bool isBGRformat = true, bool is32bpp = true,
                  bool isWordAligned = true, bool isBottomUp = true, int32_t dstX = 0, int32_t dstY = 0,
                  int32_t dstWidth = 0, int32_t dstHeight = 0);
  bool GetAlphaMask(std::vector<uint8_t>& outStream, bool as2dArray = true, bool asWordAligned = true,
                    bool asBottomUp = true, int32_t x = 0, int32_t Y = 0, int32_t Width = 0, int32_t Height = 0) const;
  cairo_region_t* CreateRegion(int32_t Style = 0, int32_t xOffset = 0, int32_t yOffset = 0) const;
  void CopyImageTo(c32bppDIB* cDIBclass, int32_t newWidth = 0, int32_t newHeight = 0,
                   bool CopyOriginalFormat = false) const;
  bool Resize(int32_t newWidth, int32_t newHeight);
  bool TrimImage(bool UpdateDIB, int32_t Method, int32_t* x = nullptr, int32_t* Y = nullptr, int32_t* Width = nullptr,
                 int32_t* Height = nullptr);

  // ---- life cycle and own device context (c32bppDIB.cpp) -----------------
  gdi::HDC LoadDIBinDC(bool bLoad);
  bool InitializeDIB(int32_t Width, int32_t Height);
  void DestroyDIB();
  void EraseDIB();
  void SwapDIBs(c32bppDIB* SwapFromDIB);

  // ---- text (c32bppDIB_text.cpp) -----------------------------------------
  bool DrawText_stdFont(const gdi::Font& theFont, const std::string& theText, int32_t Alignment = 0,
                        int32_t destX = 0, int32_t destY = 0, int32_t destWidth = 0, int32_t destHeight = 0,
                        int32_t ForeColor = 0, int32_t BackColor = -1, int32_t Opacity = 100, int32_t grayScale = -1,
                        float Angle = 0, bool CenterOnDestXY = false);
  bool DrawText_hFont(const gdi::Font& theFontHandle, const std::string& theText, int32_t Alignment = 0,
                      int32_t destX = 0, int32_t destY = 0, int32_t destWidth = 0, int32_t destHeight = 0,
                      int32_t ForeColor = 0, int32_t BackColor = -1, int32_t Opacity = 100, int32_t grayScale = -1,
                      float Angle = 0, bool CenterOnDestXY = false);

  // ---- rendering (c32bppDIB_render.cpp) ----------------------------------
  // How a render draws: the destination and source rectangles (a width or
  // height of 0 is the picture's, a negative source size mirrors), the
  // opacity in percent, the surface drawn onto instead of the device
  // context, grey scale (-1 none), light (-100..100), rotation in degrees
  // and whether (destX, destY) is the centre. Name the fields that differ
  // from the defaults: Render(dc, {.destX = 4, .Opacity = 50}).
  struct RenderArgs {
    int32_t destX = 0;
    int32_t destY = 0;
    int32_t destWidth = 0;
    int32_t destHeight = 0;
    int32_t SrcX = 0;
    int32_t SrcY = 0;
    int32_t srcWidth = 0;
    int32_t srcHeight = 0;
    int32_t Opacity = 100;
    bool Blend = true;  // accepted; every render blends
    bool SetHalfTone = true;
    c32bppDIB* destHostDIB = nullptr;
    int32_t grayScale = -1;
    float LightAdjustment = 0;
    float Angle = 0;
    bool CenterOnDestXY = false;
  };
  bool Render(gdi::HDC destinationDC, const RenderArgs& args);
  // The whole picture at (0, 0), at its own size, opaque.
  bool Render(gdi::HDC destinationDC);

  // Draws the picture scaled by scaleX x scaleY with its top-left corner at
  // (originX, originY), which need not lie on whole pixels, over the region
  // `clip` of the device context and nowhere else; where the region reaches
  // beyond the picture, its outermost pixels repeat. The resampling is
  // centred on the pixel centres (high quality, or nearest with
  // HighQualityInterpolation off): at scale 1 and a whole origin every pixel
  // is copied as it is. Blended over what is there, by the picture's alpha
  // when it has one (else it is opaque). Any size of picture
  // (gdi::PaintPixels). False for an empty picture, an empty
  // region, a scale that is no size, a device context without a bitmap that
  // can be drawn on, or when memory runs out.
  struct MappedArgs {
    double originX = 0;
    double originY = 0;
    double scaleX = 1;
    double scaleY = 1;
    gdi::Region clip;
  };
  bool RenderMapped(gdi::HDC destinationDC, const MappedArgs& args) const;

  // The back end the last Render call drew with (test hook for pinning back
  // ends): AlphaBlend, the GDI+ bridge, the pixel blend, or the rotated render.
  enum class RenderPath { None, AlphaBlend, GDIplus, Pixels, Rotated };
  RenderPath LastRenderPath() const { return m_LastRenderPath; }

  // ---- saving (codecs/c32bppDIB_save.cpp) ----------------------------------
  // The file saves say why they failed (a declined overwrite question is
  // Reason::Declined). SaveToFile writes the BMP with both resolutions
  // PixelsPerMetre (0: none; 11811 stamps 300 dots per inch).
  fileio::IoResult SaveToFile(const std::string& filename, bool PromptOverwrite = true, uint32_t PixelsPerMetre = 0);
  fileio::IoResult SaveToFile_PNG(const std::string& filename, bool PromptOverwrite = true);
  fileio::IoResult SaveToFile_JPG(const std::string& filename, int32_t Quality = 60, bool PromptOverwrite = true);
  fileio::IoResult SaveToFile_TGA(const std::string& filename, bool Compress = false, bool ReduceBitDepth = false,
                                  bool AllowPreMultipliedPixels = false, bool PromptOverwrite = true);
  bool SaveToStream(std::vector<uint8_t>& outStream);
  bool SaveToStream_PNG(std::vector<uint8_t>& outStream);
  bool SaveToStream_JPG(std::vector<uint8_t>& outStream, int32_t Quality = 60);
  bool SaveToStream_TGA(std::vector<uint8_t>& outStream, bool Compress = false, bool ReduceBitDepth = false,
                        bool AllowPreMultipliedPixels = false, bool PromptOverwrite = true);
  bool PngPropertySet(int32_t PropertyID, const std::any& PropertyValue = {}, const std::string& Caption_Misc = "");
  std::any PngPropertyGet(int32_t PropertyID, const std::string& Caption_Misc = "") const;

  // ---- tiles, checkerboard, shadows (c32bppDIB_tiles.cpp) ----------------
  bool TileImage(gdi::HDC destinationDC, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                 int32_t TileWidth = 0, int32_t TileHeight = 0, int32_t ColumnGap = 0, int32_t RowGap = 0,
                 bool StaggerRows = false, bool FlipAlternateTilesX = false, bool FlipAlternateTilesY = false,
                 int32_t Opacity = 100, int32_t grayScale = -1, float LightAdjustment = 0);
  bool CreateCheckerBoard(int32_t CheckerSizeW = 12, int32_t CheckerSizeH = 12, int32_t FirstColor = 16777215,
                          int32_t SecondColor = 12632256);
  std::unique_ptr<c32bppDIB> CreateDropShadow(int32_t blurDepth = 4, int32_t color = 12632256);
  bool RenderDropShadow_JIT(gdi::HDC hdc, int32_t x, int32_t Y, int32_t blurDepth = 4, int32_t color = 12632256,
                            int32_t Opacity = 50, float LightAdjustment = 0, c32bppDIB* destHostDIB = nullptr);

  // ---- whole-surface adjustments (c32bppDIB_adjust.cpp) ------------------
  bool MakeGrayScale(int32_t Formula);
  bool MakeImageInverse();
  bool MakeTransparent(int32_t TransparentColor, bool Revert = false);
  bool MirrorImage(bool MirrorAxisX, bool MirrorAxisY);
  bool MakeLighterDarker(float Percent);
  uint32_t CreateGDIplusToken();
  bool DestroyGDIplusToken(uint32_t Token);
  bool BlendToColor(int32_t BlendColor, int32_t BlendOpacity = 33);
  // The file names of a drop (its text/uri-list) replace the object's file
  // list; false when it carries no local file names.
  bool GetDroppedFileNames(dragdrop::DataObject* OLEDragDrop_DataObject);
  // The clipboard's file names (ListOfFiles[0] onward); 0 and ListOfFiles
  // unchanged when it holds none or no display is open.
  int32_t GetPastedFileNames(std::vector<std::string>& ListOfFiles);

  // ---- library-internal --------------------------------------------------
  void SetImageType(int32_t code) { m_ImageType = code; }
  void SetOriginalFormat(const std::vector<uint8_t>& bytes) { m_OriginalFormat = bytes; }
  void SetOriginalFormat(std::vector<uint8_t>&& bytes) { m_OriginalFormat = std::move(bytes); }
  const std::vector<uint8_t>& OriginalFormat() const { return m_OriginalFormat; }
  // Why the last load through the reader order produced no picture:
  // - Reason::PictureTooLarge, with the size its data declares: the picture
  //   needs more memory than a picture may have, or than there was (errnum
  //   ENOMEM);
  // - Reason::OutOfMemory: memory for the file's data ran out;
  // - the reason the file could not be opened or read (LoadPicture_File,
  //   or a file beyond the size of picture files: Reason::TooLarge);
  // - else Reason::NotAPicture: no reader decodes the data (not a picture,
  //   or a damaged one).
  // The readers note their refusals (NoteLoadFailure): the first that says
  // more than "not a picture" stands, and every such load starts without
  // one.
  fileio::IoResult LoadFailure() const {
    return m_LoadFailure ? fileio::IoResult::Because(fileio::Reason::NotAPicture) : m_LoadFailure;
  }
  void NoteLoadFailure(const fileio::IoResult& why) {
    if (why.ok() || why.reason == fileio::Reason::NotAPicture || !m_LoadFailure.ok()) return;
    // A picture too large is told with its size, never with none.
    if (why.reason == fileio::Reason::PictureTooLarge && (why.width < 1 || why.height < 1)) return;
    m_LoadFailure = why;
  }
  void ForgetLoadFailure() { m_LoadFailure = {}; }
  // The declared size of a picture the last load refused as too large
  // (LoadFailure); 0 x 0 after any other outcome.
  int64_t TooLargeWidth() const {
    return m_LoadFailure.reason == fileio::Reason::PictureTooLarge ? m_LoadFailure.width : 0;
  }
  int64_t TooLargeHeight() const {
    return m_LoadFailure.reason == fileio::Reason::PictureTooLarge ? m_LoadFailure.height : 0;
  }
  cGDIPlus* GdiBridge() const { return m_GdiBridge.get(); }
  void SetGdiBridge(std::unique_ptr<cGDIPlus> bridge);
  std::unique_ptr<cGDIPlus> TakeGdiBridge();
  std::shared_ptr<cPNGwriter>& PngProperties() { return m_PngProperties; }
  const std::shared_ptr<cPNGwriter>& PngProperties() const { return m_PngProperties; }
  gdi::HDC OwnDC() const { return m_OwnDC; }
  gdi::HBITMAP PrevBitmap() const { return m_PrevBitmap; }
  // Row y counted from the top.
  uint8_t* RowTop(int32_t y) const { return m_Bits + static_cast<ptrdiff_t>(m_Height - 1 - y) * m_Width * 4; }
  // The pixels, top row first (the rows run backwards through memory), the
  // fourth byte read as alpha.
  gdi::PixelView View() const {
    return {RowTop(0), m_Width, m_Height, -static_cast<ptrdiff_t>(scanWidth())};
  }

 private:
  // Render internals (c32bppDIB_blend, _stretch and _rotate.cpp).
  friend class cGDIPlus;

  // A pixel grid: 4 bytes a pixel (B, G, R, A, premultiplied), rows bottom-up,
  // stride width x 4. A private grid owns its memory; a grid can also be laid
  // over a surface's pixels (then `storage` is empty and nothing is freed).
  struct PixelGrid {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* bits = nullptr;  // bottom row first
    std::unique_ptr<uint8_t[]> storage;

    // Replaces the grid by a private, fully transparent one. False (grid
    // empty) for a side below 1, a size beyond the bitmap limits, or when
    // memory runs out.
    bool Allocate(int32_t w, int32_t h);
    // Lays the grid over foreign pixels without owning them.
    void Overlay(uint8_t* pixels, int32_t w, int32_t h);
    void Release();
    bool Empty() const { return bits == nullptr; }
    size_t Stride() const { return static_cast<size_t>(width) * 4; }
    // Row y counted from the top.
    uint8_t* RowTop(int32_t y) const { return bits + static_cast<size_t>(height - 1 - y) * Stride(); }
    // Row r counted from the bottom (memory order).
    uint8_t* RowBottom(int32_t r) const { return bits + static_cast<size_t>(r) * Stride(); }
  };

  // Mirror step: for a negative destination size, a copy of the source
  // rectangle (read in the mirrored picture's coordinates) in `copy`, or
  // written into `host`'s pixels from its top-left corner. SrcX/SrcY become 0,
  // the destination sizes positive; a light adjustment is applied to the copy
  // and cleared. False (nothing done) when both destination sizes are positive.
  bool MirrorPixels(int32_t& SrcX, int32_t& SrcY, int32_t srcWidth, int32_t srcHeight, int32_t& destWidth,
                    int32_t& destHeight, PixelGrid& copy, c32bppDIB* host, float& LightAdjustment);
  // Light step: with a source surface, `copy` becomes a light-adjusted copy of
  // its rectangle (SrcX, SrcY from the top, width x height); without one,
  // `copy` is adjusted in place over that rectangle. SrcX/SrcY become 0.
  void AdjustLight(const c32bppDIB* sourceSurface, float LightAdjustment, PixelGrid& copy, int32_t& SrcX,
                   int32_t& SrcY, int32_t width, int32_t height);
  // Stretch step: the source rectangle (of `mirroredCopy` when it holds
  // pixels, else of this picture) scaled to the destination size, nearest or
  // bilinear after HighQualityInterpolation. With a host the output is the
  // host's whole pixel area; otherwise `copy` receives only the visible part
  // of the destination rectangle: what lies left of 0 or above 0, and right
  // of `visibleRight` or below `visibleBottom`, is not produced. destWidth and
  // destHeight receive the produced size; `mirroredCopy` is released; a light
  // adjustment not yet applied is applied to the output and cleared. False
  // when nothing is visible or memory runs out.
  bool StretchPixels(PixelGrid& copy, PixelGrid& mirroredCopy, c32bppDIB* host, int32_t SrcX, int32_t SrcY,
                     int32_t srcWidth, int32_t srcHeight, int32_t destX, int32_t destY, int32_t& destWidth,
                     int32_t& destHeight, float& LightAdjustment, int64_t visibleRight = INT64_MAX,
                     int64_t visibleBottom = INT64_MAX);
  // Pixel blend: the source (the grid handed in from (SrcX, SrcY), or this
  // picture's pixels, light-adjusted when asked) blended at opacity 0..255
  // into the destination rectangle of the host's pixels (alpha included) or
  // of the device's bitmap (colour only, its alpha kept); cut at 0 and at the
  // edges. False when nothing is left to draw.
  bool BlendPixels(gdi::HDC destinationDC, const PixelGrid* sourceGrid, int32_t SrcX, int32_t SrcY, int32_t destX,
                   int32_t destY, int32_t destWidth, int32_t destHeight, int32_t opacity255, c32bppDIB* destHostDIB,
                   int32_t grayScale, float LightAdjustment);
  // Rotated render: through the bridge when usable, else the own rotation
  // onto a square canvas drawn by the pixel blend.
  bool RenderRotated(gdi::HDC destinationDC, float Angle, int32_t destX, int32_t destY, int32_t destWidth,
                     int32_t destHeight, int32_t SrcX, int32_t SrcY, int32_t srcWidth, int32_t srcHeight,
                     int32_t Opacity, c32bppDIB* destHostDIB, int32_t grayScale, float LightAdjustment);

  // Render's steps (c32bppDIB_render.cpp): the rectangles normalised, then
  // one back end draws.
  struct RenderGeometry;
  bool NormaliseRender(const RenderArgs& args, RenderGeometry& g) const;
  bool RenderAlphaBlend(gdi::HDC destinationDC, const RenderArgs& args, const RenderGeometry& g);
  bool RenderThroughBridge(gdi::HDC destinationDC, const RenderArgs& args, const RenderGeometry& g);
  bool RenderPixels(gdi::HDC destinationDC, const RenderArgs& args, const RenderGeometry& g);

  void DropBridge();

  // Text internals (c32bppDIB_text.cpp).
  static bool MakeTextBlock(const text::PixelFont& font, const std::string& theText, int32_t Alignment,
                            int32_t ForeColor, int32_t BackColor, c32bppDIB& block);
  bool DrawTextLines(const text::PixelFont& font, const std::string& theText, int32_t Alignment, int32_t destX,
                     int32_t destY, int32_t destWidth, int32_t destHeight, int32_t ForeColor, int32_t BackColor,
                     int32_t Opacity, int32_t grayScale, float Angle, bool CenterOnDestXY);
  // The picture stretched (and mirrored for negative sizes) into the whole of
  // `target`, through the bridge or the pixel steps (c32bppDIB_pixels.cpp).
  bool StretchInto(c32bppDIB& target, int32_t newWidth, int32_t newHeight, bool useGDIplus);

  std::any m_Tag;
  std::shared_ptr<cPNGwriter> m_PngProperties;
  bool m_HighQualityInterpolation = false;
  gdi::HBITMAP m_hDIB = nullptr;
  uint8_t* m_Bits = nullptr;
  int32_t m_Height = 0;
  int32_t m_Width = 0;
  gdi::HDC m_OwnDC = nullptr;
  gdi::HBITMAP m_PrevBitmap = nullptr;
  uint32_t m_OSFlags = 0;
  int32_t m_ImageType = ImageTypes::None;
  bool m_ManageOwnDC = false;
  bool m_Alpha = false;
  uint32_t m_gdiToken = 0;
  std::vector<uint8_t> m_OriginalFormat;
  fileio::IoResult m_LoadFailure;
  std::unique_ptr<cGDIPlus> m_GdiBridge;
  bool m_KeepGDIplusActive = false;
  RenderPath m_LastRenderPath = RenderPath::None;
};
