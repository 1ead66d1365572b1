// The settings rows the composition reads, with the choices and defaults a
// new user has, for the engine tests.
#pragma once

#include <string>

#include "support/settings_map.h"

namespace enginetest {

// "from" to "to" in steps of "step", joined by "|".
inline std::string Range(int from, int to, int step) {
  std::string out;
  // Counts from `from` up to the last value not above `to`: Range(0, 30, 5) gives
  // "0|5|10|15|20|25|30" and Range(0, 10, 3) gives "0|3|6|9", so `to` appears only when a whole
  // number of steps reaches it.
  for (int v = from; v <= to; v += step) {
    // Appended apart: GCC 12 takes "|" + text for an overlapping copy
    // (-Wrestrict, GCC bug 105651).
    if (!out.empty()) out += '|';
    out += std::to_string(v);
  }
  // When `from` is above `to` the loop never runs and the result is an empty string.
  return out;
}

// Builds a fresh map on each call, so every fixture starts from the same rows and may change its
// own copy freely. Each default is one of its row's choices, e.g. "10" in Range(0, 90, 5).
inline testutil::SettingsMap DefaultSettings() {
  // These lists are shared by several rows below: corners by all four radius keys, anchors by
  // text, icon and badge positions.
  const std::string corners = "圆角|直角|斜角";
  const std::string yesNo = "是|否";
  const std::string shadow = "无|阴影|扩散";
  const std::string anchors = "无|平铺|左下角|下面|右下角|左面|中心|右面|左上角|上面|右上角|35x35|15%x10%";
  const std::string fontSizes = "8.25|9|10|11|12|14|16|18|20|22|24|26|28|32|36|48|72";
  testutil::SettingsMap s;
  s.Set("ImageSize", "240x240",
        "原始尺寸|32x32|48x48|64x64|75x75|90x90|96x96|120x120|120x200|128x128|150x150|150x250|180x180|180x300|"
        "200x200|200x300|240x90|240x240|240x320|240x400|256x256|300x300|300x400|320x240|320x320|320x480|320x640|"
        "360x480|400x90|400x120|400x240|400x300|400x400|480x90|480x240|480x272|480x320|480x480|480x640|640x120|"
        "640x320|640x400|640x480|600x800|25%|50%|75%|125%|150%|200%",
        "图片尺寸");
  s.Set("ImageSizeControl", "大头帖尺寸优先", "大头帖尺寸优先|用户设置优先");
  s.Set("ImageCut", "中心", "中心|高|低|随机|拉伸");
  s.Set("ImageRadiusSize", "10", Range(0, 90, 5));
  // The four corners start alike, so a test that changes one corner sees it differ from the other
  // three.
  for (const char* key : {"ImageRadiusTL", "ImageRadiusTR", "ImageRadiusBL", "ImageRadiusBR"}) {
    s.Set(key, "圆角", corners);
  }
  s.Set("ImageFrameWidth", "5", Range(0, 30, 5));
  s.Set("ImageFrameColor", "FFFFFF");
  s.Set("ImagePNGOpacity", "0", Range(0, 100, 5));
  // Opacity starts at 5, so 0 is not offered here, unlike the PNG opacity row above, whose range
  // starts at 0.
  s.Set("ImageOpacity", "100", Range(5, 100, 5));
  s.Set("ImageShadowStyle", "无", shadow);
  s.Set("ImageShadowColor", "0");
  s.Set("ImageShadowDepth", "3", Range(1, 10, 1));
  s.Set("ImageBorderFrameWidth", "无", "无|1|2|4|6|8|10|12|14|16|18|20");
  s.Set("ImageBorderColor", "C0C0C0");
  // Only "无" is offered; the file-read tests widen this row with Set("ImageMask", name, "无|" +
  // name) to name a mask and set it back after.
  s.Set("ImageMask", "无", "无");
  s.Set("ImageEffect", "无", "无");
  s.Set("ImageDraw", "无", "无|抽丝效果1|抽丝效果2|抽丝效果3|抽丝效果4|抽丝效果5");
  s.Set("ImageDrawValue", "1", "1|2|3|5|10|15|20|25|30|35|40|45|50|55|60|65|70|75|80|85|90|95|100");
  s.Set("ImageLight", "无", "无|样式01|样式02|样式03|样式04|样式05|样式06|样式07");
  s.Set("ImageLightValue", "100", Range(5, 100, 5));
  s.Set("ImageRotate", "无", "无|旋转90|旋转180|旋转270|镜象|镜象270|镜象180|镜象90");
  s.Set("ImageBackShapeFrameWidth", "1", "无|1|2|4|6|8|10|12|14|16|18|20");
  s.Set("ImageBackShapeColorStyle", "1", "1|2|3|4");
  s.Set("ImageBackShapeColor1", "FFFFFF");
  s.Set("ImageBackShapeColor2", "CDCDCD");
  s.Set("ImageBackShapeColor3", "0");
  s.Set("ImageAlphaLine", "无", "无|左下角|下面|右下角|左面|中心|右面|左上角|上面|右上角|对角1|对角2|对角3|对角4");
  s.Set("ImageTextPos", "无", anchors);
  s.Set("ImageIcon", "无", anchors);
  s.Set("ImageBadgePos", "无", anchors);
  s.Set("ImageCalendar", "无", "无|左下角|下面|右下角|左面|中心|右面|左上角|上面|右上角");
  s.Set("ImageCalendarColor1", "FF0000");
  s.Set("ImageCalendarColor2", "FF");
  s.Set("ImageCalendarColor3", "FFFFFF");
  s.Set("ImageCalendarFontName", "DejaVu Sans", "#Font#");
  s.Set("ImageCalendarFontSize", "9", fontSizes);
  s.Set("ImageCalendarFontBold", "否", yesNo);
  s.Set("ImageCalendarSize", "200x150",
        "150x135|180x135|180x150|180x180|200x135|200x150|200x170|200x200|300x240|300x300");
  s.Set("DeverovuSaveNow", "否", yesNo, "即时保存");
  s.Set("OutputToSource", "是", yesNo, "来源位置保存");
  s.Set("OutputFolder", "", "", "输出目录");
  s.Set("ImageFormat", "png", "jpg|png|bmp|tga|gif|tif", "输出格式");
  s.Set("ImageQuality", "85", Range(0, 100, 5));
  s.Set("ImageBMP300DPI", "否", yesNo);
  s.Set("ImageOverwrite", "是", yesNo);
  s.Set("DeverovuNow", "是", yesNo, "即时处理");
  s.Set("CreateCheckerBoard", "透明样式", "透明样式|外框颜色|来源图象");
  s.Set("OutputInfo", "是", yesNo);
  s.Set("ToolbarOpacity", "50", Range(0, 100, 10));
  return s;
}

}  // namespace enginetest
