#include "image/cGDIPlus.h"

#include "image/c32bppDIB.h"
#include "image/modParsers.h"
#include "platform/draw/gdiplus_session.h"

cGDIPlus::~cGDIPlus() {
  if (m_OwnToken != 0) StartOrStopSession(m_OwnToken, true);
}

bool cGDIPlus::StartOrStopSession(uint32_t& token, bool stop) {
  if (!stop) {
    if (!gdiplus::Startup(token)) {
      token = 0;
      return false;
    }
    return token != 0;
  }
  m_WrapHost = nullptr;
  if (token != 0) gdiplus::Shutdown(token);
  m_RotateFlipState = RotateFlip::None;
  // The caller's token variable keeps its (now stale) value; the bridge's
  // own start-up is forgotten once it has been shut down.
  if (&token == &m_OwnToken) m_OwnToken = 0;
  return true;
}

bool cGDIPlus::isGDIplusOk(uint32_t* gdiToken, bool KeepToken) {
  if (m_OwnToken != 0) return true;
  if (!modParsers::DllHasExport("gdiplus.dll", "GdiplusStartup")) return false;
  uint32_t local = 0;
  uint32_t& token = gdiToken != nullptr ? *gdiToken : local;
  const bool ok = StartOrStopSession(token, false);
  if (ok && !KeepToken) {
    // Shut down at once; the stale token value is kept as the caller sees it.
    gdiplus::Shutdown(token);
  }
  return ok;
}

bool cGDIPlus::EnsureRunning(uint32_t GlobalToken) {
  if (GlobalToken != 0 || m_OwnToken != 0) return true;
  if (!modParsers::DllHasExport("gdiplus.dll", "GdiplusStartup")) return false;
  return StartOrStopSession(m_OwnToken, false);
}

void cGDIPlus::WrapHost(c32bppDIB& cHost) {
  if (m_WrapHost != &cHost) {
    m_WrapHost = &cHost;
    m_RotateFlipState = RotateFlip::None;
  }
}
