// The numbered interface texts these windows use, with their built-in
// wording for as long as the shared table does not carry them yet.
#pragma once

#include <string>

#include "platform/base/interface_text.h"

namespace auxtext {

inline std::string Text(int number, const char* builtIn) {
  if (!uitext::BuiltInText(number).empty()) return uitext::InterfaceText(number);
  return builtIn;
}

inline std::string CaptureCaption() { return Text(125, "即拍即得"); }
inline std::string FormatCaption() { return Text(240, "格式"); }
inline std::string SourceCaption() { return Text(241, "来源"); }
inline std::string SnapshotCaption() { return Text(242, "抓取"); }
inline std::string NoCameraMessage() {
  return Text(269, "无法连接到摄像设备，请确认您摄像设备已正确连接到系统，并处于可用状态。");
}
inline std::string NavigateMenu() { return Text(283, "浏览"); }
inline std::string BackCaption() { return Text(284, "后退"); }
inline std::string ForwardCaption() { return Text(285, "前进"); }
inline std::string StopCaption() { return Text(286, "停止"); }
inline std::string RefreshCaption() { return Text(287, "刷新"); }
inline std::string ReturnCaption() { return Text(288, "返回软件"); }
inline std::string UpdateCaption() { return Text(299, "更新软件"); }

}  // namespace auxtext
