#include "platform/base/interface_text.h"

#include <map>

namespace uitext {

namespace {

std::function<std::string(int)>& Provider() {
  static std::function<std::string(int)> provider;
  return provider;
}

const std::map<int, std::string>& BuiltIn() {
  static const std::map<int, std::string> table = {
      {245, "存在同名文件，是否覆盖已经存在的文件？"},
      {249, "无"},
      // The labels of the 98 pixel effects in effect-number order.
      {300,
         "平滑|锐化|模糊|更模糊|增加噪点|增加更多噪点|水族馆|液化|"
         "BGR色彩交替|BRG色彩交替|GBR色彩交替|GRB色彩交替|RBG色彩交替|水下效果|褐色|深褐色|"
         "黑加白 1|黑加白 2|黑加白 3|黑加白 - 木炭笔|黑加白 - Floyd Steinberg 1|黑加白 - Floyd Steinberg 2|黑加白 - Floyd Steinberg 3|黑加白 - Floyd Steinberg 4|"
         "黑加白 - Floyd Steinberg 5|黑加白 - OrderedDither|减少颜色|减少颜色 蓝|减少颜色 绿|减少颜色 红|增加颜色|增加颜色 蓝|"
         "增加颜色 绿|增加颜色 红|去除蓝色通道|去除绿色通道|去除红色通道|反转颜色|反转蓝色|反转绿色|"
         "反转红色|灰度化|浮雕效果|浮雕效果 红|浮雕效果 绿|浮雕效果 蓝|雕刻效果|更深雕刻效果|"
         "弥漫 1|弥漫 2|弥漫 3|弥漫 4|版画|象素化 1|象素化 2|象素化 3|"
         "象素化 4|迷雾|更多迷雾|腐蚀|边缘增强 1|边缘增强 2|边缘增强 3|轮廓连接|"
         "结冰 1|结冰 2|暗月|黄色|腐朽|虚幻|紫雨|幽灵|"
         "火焰|斑点|复古|湿纸|柔化红|柔化绿|柔化桔|柔化黄|"
         "柔化紫|强化红|强化绿|强化蓝|强化黄|亮|更亮|暗|"
         "更暗|提高对比|降低对比|虚化|墨化|自动色阶|StuckiBW 10|BurkeBW 10|"
         "伽玛校正+|伽玛校正-"},
  };
  return table;
}

}  // namespace

std::string BuiltInText(int number) {
  const auto& table = BuiltIn();
  const auto it = table.find(number);
  return it == table.end() ? std::string() : it->second;
}

std::string InterfaceText(int number) {
  if (Provider()) return Provider()(number);
  return BuiltInText(number);
}

void InstallProvider(std::function<std::string(int)> provider) { Provider() = std::move(provider); }

}  // namespace uitext
