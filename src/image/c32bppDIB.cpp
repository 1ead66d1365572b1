/*
 * Manages one 32-bit surface whose pixels live in a device bitmap: creating, blanking, freeing and
 * swapping that bitmap, and selecting it into a device context the surface owns. Capability bits
 * in m_OSFlags decide whether the AlphaBlend and GDI+ paths may be used, and setters re-check
 * them. The optional GDI+ bridge is dropped when the bitmap is destroyed, re-created or swapped.
 * Each LoadDIBinDC(true) needs a matching LoadDIBinDC(false), which puts the DC's previous bitmap
 * back before the DC can be deleted.
 */
#include "image/c32bppDIB.h"

#include <cstring>

#include "image/cGDIPlus.h"
#include "image/modParsers.h"

namespace {

// Capability flags of this platform: our own alpha-blending blit, a current
// system (the "version 5 or later" class) and wide-character file names.
constexpr uint32_t kPlatformFlags = OSFlagBits::AlphaBlend | OSFlagBits::NT5 | OSFlagBits::Unicode;

}  // namespace

c32bppDIB::c32bppDIB() {
  m_OSFlags = kPlatformFlags;
  SetisGDIplusEnabled(true);
  // The flag is only true if the probe in SetisGDIplusEnabled found GDI+ usable, so high-quality
  // interpolation is switched on only then.
  if (isGDIplusEnabled()) m_HighQualityInterpolation = true;
  m_ImageType = ImageTypes::None;
}

c32bppDIB::~c32bppDIB() { DestroyDIB(); }

bool c32bppDIB::isZlibEnabled() const {
  return modParsers::DllHasExport("zlib1.dll", "crc32") || modParsers::DllHasExport("zlib.dll", "crc32");
}

void c32bppDIB::SetManageOwnDC(bool value) {
  if (!value) {
    if (m_OwnDC != nullptr) {
      if (m_PrevBitmap != nullptr && m_hDIB != nullptr) gdi::SelectObject(m_OwnDC, m_PrevBitmap);
      m_PrevBitmap = nullptr;
      gdi::DeleteDC(m_OwnDC);
      m_OwnDC = nullptr;
    }
  } else if (m_hDIB != nullptr && m_OwnDC == nullptr) {
    m_OwnDC = gdi::CreateCompatibleDC();
  }
  m_ManageOwnDC = value;
}

void c32bppDIB::SetisAlphaBlendFriendly(bool value) {
  if (value) {
    // AlphaBlend can come back only while NT5 or Win9x is set; the constructor sets NT5, so only
    // SetOSFlagsForTesting can take it away.
    if (m_OSFlags & (OSFlagBits::NT5 | OSFlagBits::Win9x)) m_OSFlags |= OSFlagBits::AlphaBlend;
  } else {
    m_OSFlags &= ~OSFlagBits::AlphaBlend;
  }
}

void c32bppDIB::SetisGDIplusEnabled(bool value) {
  if (value == isGDIplusEnabled()) return;
  // The bit is cleared before probing, so a failed probe, or NoGDIplus, leaves GDI+ off.
  m_OSFlags &= ~OSFlagBits::GDIplus;
  if (value && !(m_OSFlags & OSFlagBits::NoGDIplus)) {
    bool ok;
    if (m_GdiBridge) {
      ok = m_GdiBridge->isGDIplusOk(nullptr, false);
    } else {
      // Without a bridge, a temporary cGDIPlus probes and is destroyed at the end of this block.
      cGDIPlus probe;
      ok = probe.isGDIplusOk(nullptr, false);
    }
    if (ok) m_OSFlags |= OSFlagBits::GDIplus;
  }
}

void c32bppDIB::SetgdiToken(uint32_t token) {
  if (m_KeepGDIplusActive) DropBridge();
  m_gdiToken = token;
}

void c32bppDIB::SetKeepGDIplusActive(bool value) {
  m_KeepGDIplusActive = value;
  if (!value) DropBridge();
  // Keeping GDI+ active is refused while GDI+ is disabled, so the flag reads back false.
  if (m_KeepGDIplusActive && !isGDIplusEnabled()) m_KeepGDIplusActive = false;
}

void c32bppDIB::DropBridge() { m_GdiBridge.reset(); }

void c32bppDIB::SetGdiBridge(std::unique_ptr<cGDIPlus> bridge) { m_GdiBridge = std::move(bridge); }

std::unique_ptr<cGDIPlus> c32bppDIB::TakeGdiBridge() { return std::move(m_GdiBridge); }

bool c32bppDIB::InitializeDIB(int32_t Width, int32_t Height) {
  DestroyDIB();
  if (Width < 0 || Height == 0) return false;
  // A negative height is taken as its magnitude, so -20 gives 20 rows. INT32_MIN is refused
  // because its negation overflows int32_t.
  if (Height < 0) {
    if (Height == INT32_MIN) return false;
    Height = -Height;
  }
  // The size is computed in 64 bits; the device layer refuses a width of 0,
  // sides or buffers beyond its limits, and failed allocations.
  gdi::HBITMAP bitmap = gdi::CreateDIBSection(Width, Height, 32);
  if (bitmap == nullptr) return false;
  m_hDIB = bitmap;
  m_Bits = bitmap->bits;
  m_Width = Width;
  m_Height = Height;
  // The own DC is created here only in managed mode; otherwise LoadDIBinDC creates it when it is
  // needed.
  if (m_ManageOwnDC && m_OwnDC == nullptr) m_OwnDC = gdi::CreateCompatibleDC();
  // A new bitmap's pixels are zero already: the surface is blank without a
  // pass over them.
  m_ImageType = ImageTypes::Blank;
  m_Alpha = true;
  return true;
}

void c32bppDIB::DestroyDIB() {
  DropBridge();
  if (m_OwnDC != nullptr) {
    if (m_PrevBitmap != nullptr) gdi::SelectObject(m_OwnDC, m_PrevBitmap);
    gdi::DeleteDC(m_OwnDC);
    m_OwnDC = nullptr;
  }
  if (m_hDIB != nullptr) {
    gdi::DeleteObject(m_hDIB);
    // The kept original file bytes belong to the freed bitmap; shrink_to_fit also returns their
    // capacity.
    m_OriginalFormat.clear();
    m_OriginalFormat.shrink_to_fit();
  }
  m_Width = 0;
  m_Height = 0;
  m_hDIB = nullptr;
  m_Bits = nullptr;
  m_PrevBitmap = nullptr;
  m_Alpha = false;
  m_ImageType = ImageTypes::None;
}

void c32bppDIB::EraseDIB() {
  if (m_hDIB == nullptr) return;
  // The size is multiplied in size_t so that large sides cannot overflow int32_t; 100 x 50 clears
  // 20000 bytes.
  std::memset(m_Bits, 0, static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) * 4);
  m_ImageType = ImageTypes::Blank;
  m_Alpha = true;
}

gdi::HDC c32bppDIB::LoadDIBinDC(bool bLoad) {
  if (bLoad) {
    if (m_hDIB == nullptr) return nullptr;
    if (m_OwnDC == nullptr) {
      m_OwnDC = gdi::CreateCompatibleDC();
      if (m_OwnDC == nullptr) return nullptr;
    }
    // A non-null m_PrevBitmap means the bitmap is already selected; selecting it again would
    // replace the saved original with our own bitmap.
    if (m_PrevBitmap == nullptr) m_PrevBitmap = gdi::SelectObject(m_OwnDC, m_hDIB);
    return m_OwnDC;
  }
  if (m_PrevBitmap != nullptr) {
    gdi::SelectObject(m_OwnDC, m_PrevBitmap);
    m_PrevBitmap = nullptr;
    // An unmanaged DC is temporary and lives only from load to unload.
    if (!m_ManageOwnDC) {
      gdi::DeleteDC(m_OwnDC);
      m_OwnDC = nullptr;
    }
  }
  return nullptr;
}

void c32bppDIB::SwapDIBs(c32bppDIB* SwapFromDIB) {
  if (SwapFromDIB == nullptr || SwapFromDIB == this) return;
  c32bppDIB& other = *SwapFromDIB;
  // A surface with its own DC deselects its old bitmap first and selects the
  // new one afterwards; the DC itself is kept, so its handle stays the same.
  const bool reselectThis = m_OwnDC != nullptr;
  const bool reselectOther = other.m_OwnDC != nullptr;
  const bool keepThisDC = m_ManageOwnDC, keepOtherDC = other.m_ManageOwnDC;
  if (reselectThis) {
    m_ManageOwnDC = true;  // keep the DC itself, only deselect
    LoadDIBinDC(false);
    m_ManageOwnDC = keepThisDC;
  }
  if (reselectOther) {
    other.m_ManageOwnDC = true;
    other.LoadDIBinDC(false);
    other.m_ManageOwnDC = keepOtherDC;
  }
  std::swap(m_hDIB, other.m_hDIB);
  std::swap(m_Bits, other.m_Bits);
  std::swap(m_Width, other.m_Width);
  std::swap(m_Height, other.m_Height);
  std::swap(m_ImageType, other.m_ImageType);
  std::swap(m_Alpha, other.m_Alpha);
  std::swap(m_OriginalFormat, other.m_OriginalFormat);
  // A surface that received no bitmap keeps its DC with nothing of ours selected.
  if (reselectThis && m_hDIB != nullptr) LoadDIBinDC(true);
  if (reselectOther && other.m_hDIB != nullptr) other.LoadDIBinDC(true);
  DropBridge();
  other.DropBridge();
}
