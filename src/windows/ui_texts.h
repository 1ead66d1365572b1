// The numbered interface texts these windows use, by name.
#pragma once

#include <string>

#include "platform/base/interface_text.h"

namespace auxtext {

// Each name below passes a fixed text number through this one lookup in uitext::InterfaceText.
inline std::string Text(int number) { return uitext::InterfaceText(number); }

// The snapshot window's title; FormatCaption and SourceCaption also title the settings dialogs.
inline std::string CaptureCaption() { return Text(125); }
inline std::string FormatCaption() { return Text(240); }
inline std::string SourceCaption() { return Text(241); }
inline std::string SnapshotCaption() { return Text(242); }
// Shown through the host by FrmVideo::Load when no camera opens.
inline std::string NoCameraMessage() { return Text(269); }
inline std::string NavigateMenu() { return Text(283); }
inline std::string BackCaption() { return Text(284); }
inline std::string ForwardCaption() { return Text(285); }
inline std::string StopCaption() { return Text(286); }
inline std::string RefreshCaption() { return Text(287); }
inline std::string ReturnCaption() { return Text(288); }
inline std::string UpdateCaption() { return Text(299); }

}  // namespace auxtext
