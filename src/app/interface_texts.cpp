/*
 * Builds the numbered interface texts, the About text and the mask choice list, and keeps one
 * process-wide copy that readers query by number. TextSources collects candidate folders from
 * /proc/self/exe, the XDG variables and the compiled-in data path; Folders orders them without
 * repeats, and LanguageFile and MaskFolders probe them in that order. BuildInterfaceTexts fills
 * the text array either from the built-in table or from the first language file found, then forms
 * the composite texts and lists the files of every Mask folder. Current holds the installed copy;
 * InstallInterfaceTexts replaces it and points the platform reader at it.
 */
#include "app/interface_texts.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "app/clsFindFileApi.h"
#include "app/clsReadString.h"
#include "app/link_settings.h"
#include "app/product.h"
#include "app/startup.h"
#include "platform/base/interface_text.h"
#include "platform/base/modCommon.h"

namespace app {

namespace {

// The plain built-in texts. The composites (113, 114, 116, 189, 300) are
// formed in Build; 154 is the entry of 214; 230 and 298 have no text.
const std::map<int, std::string>& PlainTexts() {
  // A function-local static, built once on first call. Ids absent here (the composites, 154, 230,
  // 298) read as "" through BuiltInText.
  static const std::map<int, std::string> table = {
      {110, "点击这里下载 [Tolvane 全能转换器] 的最新版本，它能转换所有音频、视频和图片格式。"},
      {101, "确定"},
      {102, "真"},
      {103, "假"},
      {104, "是"},
      {105, "否"},
      {106, "已启用"},
      {107, "无效"},
      {108, "新的版本设置被激活"},
      {109, "启用即时保存，修改每个参数时，自动保存到来源文件目录。"},
      {111, "访问软件主页获得更多信息"},
      {112, "发送电子邮件联系作者以提交建议、意见或捐助"},
      {115, "完全免费、绝无限制"},
      {117, "简单易用"},
      {118, "不需要任何图片制作技能，即便不进行任何设置也能完成精美个性图片制作。"},
      {119, "范围广泛"},
      {120, "圆角图片、异形图片、立体图片、条幅广告、个性大头帖、为图片添加水印、图片快速转换。"},
      {121, "独特功能"},
      {122, "图片自动比例化剪裁、上百种图片效果、图片光泽处理、图片质感处理、自订边角效果、阴影效果。"},
      {123, "帮助"},
      {124, "关于"},
      {125, "即拍即得"},
      {126, "退出"},
      {127, "选择文件"},
      {128, "另存为"},
      {129, "立即生成"},
      {130, "文件"},
      {131, "帮助主题"},
      {132, "快速方案"},
      {133, "自定义"},
      {134, "圆角按钮制作 - 240x240"},
      {135, "圆角图片制作 - 240x240"},
      {136, "图片转换压缩 - 原始尺寸"},
      {137, "基本设置"},
      {138, "图片尺寸"},
      {139, "尺寸控制"},
      {140, "裁剪定位"},
      {141, "圆角尺寸"},
      {142, "圆角"},
      {143, "直角"},
      {144, "斜角"},
      {145, "外框宽度"},
      {146, "外框颜色"},
      {147, "PNG背景"},
      {148, "透明度"},
      {149, "图片阴影"},
      {150, "阴影颜色"},
      {151, "阴影深度"},
      {152, "绘制边框"},
      {153, "边框颜色"},
      {155, "大头帖效果"},
      {156, "大头帖尺寸优先"},
      {157, "用户设置优先"},
      {158, "绘制透明条"},
      {159, "绘制位置"},
      {160, "透明条宽度"},
      {161, "透明度"},
      {162, "颜色"},
      {163, "图片效果设置"},
      {164, "图片效果"},
      {165, "质感纹理"},
      {166, "质感强度"},
      {167, "光泽处理"},
      {168, "光泽强度"},
      {169, "图片旋转"},
      {170, "按钮化设置"},
      {171, "绘制按钮"},
      {172, "按钮主色"},
      {173, "按钮次色"},
      {174, "边框颜色"},
      {175, "图片收缩"},
      {176, "添加文字设置"},
      {177, "绘制位置"},
      {178, "对齐位置"},
      {179, "平铺"},
      {180, "内容文字"},
      {181, "文字颜色"},
      {182, "文字字体"},
      {183, "文字大小"},
      {184, "粗体文字"},
      {185, "文字阴影"},
      {186, "阴影颜色"},
      {187, "阴影深度"},
      {188, "透明度"},
      {190, "添加图片水印"},
      {191, "绘制位置"},
      {192, "图片文件"},
      {193, "平铺"},
      {194, "透明度"},
      {195, "添加徽章设置"},
      {196, "绘制位置"},
      {197, "内容文字"},
      {198, "徽章尺寸"},
      {199, "文字颜色"},
      {200, "文字字体"},
      {201, "文字大小"},
      {202, "粗体文字"},
      {203, "文字角度"},
      {204, "徽章边框"},
      {205, "徽章主色"},
      {206, "徽章次色"},
      {207, "边框颜色"},
      {208, "徽章阴影"},
      {209, "阴影颜色"},
      {210, "阴影深度"},
      {211, "平铺"},
      {212, "透明度"},
      {213, "添加月历设置"},
      {214, "绘制位置"},
      {215, "月份颜色"},
      {216, "星期颜色"},
      {217, "日期颜色"},
      {218, "文字字体"},
      {219, "文字大小"},
      {220, "粗体文字"},
      {221, "月历尺寸"},
      {222, "图片保存设置"},
      {223, "来源位置保存"},
      {224, "输出目录"},
      {225, "输出格式"},
      {226, "JPEG品质"},
      {227, "覆盖存在"},
      {228, "其他设置"},
      {229, "工作区背景"},
      {231, "显示信息"},
      {232, "即时处理"},
      {233, "即时保存"},
      {234, "设置栏感知"},
      {235, "设置栏透明"},
      {236, "初始化设置"},
      {237, "点击这里打开设置栏"},
      {238, "点击这里关闭设置栏"},
      {239, "正在处理中，请稍等..."},
      {240, "格式"},
      {241, "来源"},
      {242, "抓取"},
      {243, "文字角度"},
      {244, "无法载入 GDI+ 运行库支持，程序将退出。"},
      {245, "存在同名文件，是否覆盖已经存在的文件？"},
      {246, "是否需要初始化所有程序设置参数？一旦初始化设置数据，所有设置参数将被还原至程序第一次运行状态。"},
      {247, "程序将被关闭，请重新启动以应用默认设置。"},
      {248, "样式"},
      {249, "无"},
      {250, "阴影"},
      {251, "扩散"},
      {252, "低"},
      {253, "高"},
      {254, "随机"},
      {255, "原始尺寸"},
      {256, "左下角"},
      {257, "下面"},
      {258, "右下角"},
      {259, "左面"},
      {260, "中心"},
      {261, "右面"},
      {262, "左上角"},
      {263, "上面"},
      {264, "右上角"},
      {265, "对角"},
      {266, "旋转"},
      {267, "镜象"},
      {268, "抽丝效果"},
      {269, "无法连接到摄像设备，请确认您摄像设备已正确连接到系统，并处于可用状态。"},
      {270, "清除图片"},
      {271, "处理耗时 #TIME# 毫秒"},
      {272, "色彩样式"},
      {273, "徽章齿数"},
      {274, "徽章齿长"},
      {275, "保存预览图象"},
      {276, "拉伸"},
      {277, "手机墙纸制作 - 240x320"},
      {278, "手机墙纸制作 - 480x640"},
      {279, "PSP墙纸制作 - 480x272"},
      {280, "iPhone墙纸制作 - 320x480"},
      {281, "圆角广告条幅制作 - 480x90"},
      {282, "拇指预览图制作 - 75x75"},
      {283, "浏览"},
      {284, "后退"},
      {285, "前进"},
      {286, "停止"},
      {287, "刷新"},
      {288, "返回软件"},
      {289, "裁剪方式"},
      {290, "宽度"},
      {291, "高度"},
      {292, "透明样式"},
      {293, "外框颜色"},
      {294, "来源图象"},
      {295, "BMP 300 DPI"},
      {296, "切换图片选区"},
      {297, "按 F3 完成选择并返回工作区"},
      {299, "更新软件"},
  };
  return table;
}

// The effect names of the built-in text 300, each after a "|", in effect
// number order.
constexpr const char* kEffectNames[] = {
    "|平滑|锐化|模糊|更模糊|增加噪点|增加更多噪点|水族馆|液化|BGR色彩交替|BRG色彩交替|GBR色彩交替|GRB色彩交替|RBG色彩交替|水下效果|褐色",
    "|深褐色|黑加白 1|黑加白 2|黑加白 3|黑加白 - 木炭笔|黑加白 - Floyd Steinberg 1|黑加白 - Floyd Steinberg 2|黑加白 - Floyd Steinberg 3|黑加白 - Floyd Steinberg 4",
    "|黑加白 - Floyd Steinberg 5|黑加白 - OrderedDither|减少颜色|减少颜色 蓝|减少颜色 绿|减少颜色 红|增加颜色|增加颜色 蓝|增加颜色 绿|增加颜色 红",
    "|去除蓝色通道|去除绿色通道|去除红色通道|反转颜色|反转蓝色|反转绿色|反转红色|灰度化|浮雕效果|浮雕效果 红|浮雕效果 绿|浮雕效果 蓝|雕刻效果|更深雕刻效果",
    "|弥漫 1|弥漫 2|弥漫 3|弥漫 4|版画|象素化 1|象素化 2|象素化 3|象素化 4|迷雾|更多迷雾|腐蚀|边缘增强 1|边缘增强 2|边缘增强 3",
    "|轮廓连接|结冰 1|结冰 2|暗月|黄色|腐朽|虚幻|紫雨|幽灵|火焰|斑点|复古|湿纸|柔化红|柔化绿|柔化桔|柔化黄|柔化紫|强化红|强化绿|强化蓝|强化黄",
    "|亮|更亮|暗|更暗|提高对比|降低对比|虚化|墨化|自动色阶|StuckiBW 10|BurkeBW 10|伽玛校正+|伽玛校正-",
};

// Decides which slots are filled from the table or the language file; 230 and 298 are never filled
// and stay "".
bool IsNumbered(int id) { return id >= kFirstText && id <= kLastText && id != 230 && id != 298; }

// An unset variable and one set to "" both give "", so callers treat them alike.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  // readlink writes no terminating NUL, so only the n bytes it reports are used; one byte of the
  // buffer is left spare.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // Failure (or an empty result) gives "", which makes InstalledDataFolder give "" and Folders
  // skip the program folder.
  if (n <= 0) return {};
  const std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  // Drops the file name: "/usr/bin/prog" gives "/usr/bin", and "/prog" (slash at index 0) gives
  // "/" rather than "".
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

// Every texts object the readers see; built-in until something is installed.
InterfaceTexts& Current() {
  // Built on first use from an empty TextSources: with no program folder and no data folders,
  // Folders() is empty, so these are the built-in texts with no masks until something is
  // installed.
  static InterfaceTexts texts = BuildInterfaceTexts(TextSources{}, AppTitle(), kAppProductName);
  return texts;
}

}  // namespace

// Every folder taken here is absolute; relative values are ignored rather than resolved against
// the working folder.
TextSources TextSources::FromEnvironment() {
  TextSources s;
  s.programFolder = ProgramFolder();
  const std::string home = Env("HOME");
  s.dataHome = Env("XDG_DATA_HOME");
  // A relative or empty $XDG_DATA_HOME falls back to $HOME/.local/share; with $HOME also unset,
  // dataHome stays "" and Folders skips it.
  if (s.dataHome.empty() || s.dataHome.front() != '/') s.dataHome = home.empty() ? std::string() : home + "/.local/share";
  std::string dirs = Env("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share/:/usr/share/";
  size_t start = 0;
  // Splits on ':'. For "/a::rel:/c/" the kept entries are "/a" and "/c/"; the empty and relative
  // parts are dropped. The "<=" lets a trailing colon yield one final empty part, which is skipped
  // before the break.
  while (start <= dirs.size()) {
    const size_t colon = dirs.find(':', start);
    const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && dir.front() == '/') s.dataDirs.push_back(dir);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return s;
}

std::string CompiledDataFromProgram() { return DEVEROVU_DATA_FROM_PROGRAM; }

std::string TextSources::InstalledDataFolder() const {
  // Without both parts there is nothing to resolve, and Folders drops the "".
  if (programFolder.empty() || dataFromProgram.empty()) return {};
  // The program's folder comes without links (/proc/self/exe), so ".."
  // steps are taken by the name alone; an absolute path replaces it.
  return (std::filesystem::path(programFolder) / dataFromProgram).lexically_normal().string();
}

// The order is the priority: LanguageFile takes the first hit, so a language.ini beside the
// program outranks the user's and the installed ones. Repeats are found by exact string comparison
// only, with no path normalisation.
std::vector<std::string> TextSources::Folders() const {
  std::vector<std::string> folders;
  auto add = [&](const std::string& folder) {
    if (folder.empty() || std::find(folders.begin(), folders.end(), folder) != folders.end()) return;
    folders.push_back(folder);
  };
  add(programFolder);
  if (!dataHome.empty()) add(modCommon::AddBackslash(dataHome) + "deverovu");
  add(InstalledDataFolder());
  for (const std::string& dir : dataDirs) add(modCommon::AddBackslash(dir) + "deverovu");
  return folders;
}

// "" when no folder holds the file; BuildInterfaceTexts reads that as "use the built-in texts".
std::string TextSources::LanguageFile() const {
  for (const std::string& folder : Folders()) {
    const std::string path = modCommon::AddBackslash(folder) + "language.ini";
    if (modCommon::FileExists(path)) return path;
  }
  return {};
}

// Unlike LanguageFile, keeps every hit. BuildInterfaceTexts lists them in this order, and an
// earlier folder wins on a repeated relative path.
std::vector<std::string> TextSources::MaskFolders() const {
  std::vector<std::string> found;
  for (const std::string& folder : Folders()) {
    const std::string path = modCommon::AddBackslash(folder) + "Mask";
    if (modCommon::FolderExists(path)) found.push_back(path);
  }
  return found;
}

const std::string& InterfaceTexts::Text(int id) const {
  static const std::string empty;
  // The index is id - 101, so 214 reads slot 113. An out-of-range id gets a reference to a static
  // empty string, so the reference the caller gets is never to a temporary.
  return id >= kFirstText && id <= kLastText ? text[static_cast<size_t>(id - kFirstText)] : empty;
}

std::string BuiltInText(int id) {
  const auto& table = PlainTexts();
  const auto it = table.find(id);
  return it == table.end() ? std::string() : it->second;
}

InterfaceTexts BuildInterfaceTexts(const TextSources& sources, std::string_view appTitle,
                                   std::string_view productName) {
  InterfaceTexts t;
  // Callers pass only ids in 101..300; there is no bounds check here.
  auto set = [&](int id, std::string value) { t.text[static_cast<size_t>(id - kFirstText)] = std::move(value); };
  const std::string title(appTitle), product(productName);
  const std::string languageFile = sources.LanguageFile();
  // No language file means the built-in Chinese texts; the composites are then formed whole here
  // with the title and the product name.
  if (languageFile.empty()) {
    for (int id = kFirstText; id <= kLastText; ++id) {
      if (IsNumbered(id)) set(id, BuiltInText(id));
    }
    set(113, "关于 " + title + " 使用问题&body=请提出建议或详细描述错误情况：");
    set(114, "欢迎您使用 " + title + " 免费版");
    set(116, product + " 是一款没有任何限制的完全免费软件。假如您希望捐助软件作者，请与作者联系。");
    set(189, "\\n你自己的个性化图片工具");
    // The effect list begins with text 249 (the first choice). Each kEffectNames part starts with
    // "|", so the result is "<249>|name|name|..." with no empty entries between parts.
    std::string effects = t.Text(249);
    for (const char* part : kEffectNames) effects += part;
    set(300, effects);
  } else {
    clsReadString reader;
    // In this branch every numbered text comes from the file; an id the file lacks reads as ""
    // through the default argument. Each id in 101..300 fits int16_t.
    reader.LoadResFile(languageFile);
    for (int id = kFirstText; id <= kLastText; ++id) {
      if (IsNumbered(id)) set(id, reader.GetResString(static_cast<int16_t>(id), ""));
    }
    set(113, title + " " + t.Text(113));
    set(114, t.Text(114) + " " + title);
    set(116, product + " " + t.Text(116));
    set(189, "\\n" + t.Text(189));
    set(300, t.Text(249) + "|" + t.Text(300));
  }
  // 154 and 214 are one entry, that of 214.
  set(154, t.Text(214));
  // Uses the compiled-in home page; LoadInterfaceTexts replaces this with the page from the
  // settings.
  t.AboutText = FormAboutText(title, kHomePage);

  // The mask list, like the effect list, begins with text 249 as its first choice.
  t.MaskList = t.Text(249);
  t.MaskFolders = sources.MaskFolders();
  // Shared by all Mask folders, so a relative path is listed only for the first folder that has
  // it. Example: folder A holds "a.png" and folder B holds "a.png" and "b.png"; the list is
  // "<249>|a.png|b.png".
  std::set<std::string> listed;
  for (const std::string& maskFolder : t.MaskFolders) {
    clsFindFileApi search;
    search.FindFiles(maskFolder, "*.*", clsFindFileApi::kFile, true);
    const std::string base = modCommon::AddBackslash(maskFolder);
    for (const std::string& path : search.Paths()) {
      // Listed by the path below the Mask folder, so that a mask in a
      // subfolder can be found again; a name holding the list separator
      // could never be chosen. A path listed from an earlier folder names
      // that folder's file, which the composition draws.
      const std::string relative = path.substr(base.size());
      // insert().second is false for a path already listed, and such a path is skipped along with
      // names that contain '|'.
      if (relative.find('|') != std::string::npos || !listed.insert(relative).second) continue;
      t.MaskList += "|" + relative;
    }
  }
  return t;
}

std::string FormAboutText(std::string_view appTitle, std::string_view makerPage) {
  std::string about(appTitle);
  // An empty page leaves out the whole home-page block; the title then runs straight into the
  // rights lines after one blank line.
  if (!makerPage.empty()) about += "\n\nHome page:\n" + std::string(makerPage);
  return about + "\n\nCopyright (C) 2008-2026 Tolvane\nAll rights reserved.";
}

void InstallInterfaceTexts(InterfaceTexts texts) {
  // Replaces the stored object before installing the provider, so a reader never sees the provider
  // without the new texts.
  Current() = std::move(texts);
  // The lambda captures nothing and looks up Current() on every call, so later installs take
  // effect without installing a new provider; each call returns a copy of the text.
  uitext::InstallProvider([](int id) { return Current().Text(id); });
}

// Rebuilds from an empty TextSources: built-in texts and no mask folders, whatever the environment
// holds.
void InstallBuiltInTexts() { InstallInterfaceTexts(BuildInterfaceTexts(TextSources{}, AppTitle(), kAppProductName)); }

void LoadInterfaceTexts() {
  // Searches the real folders for the language file and the masks.
  InterfaceTexts texts = BuildInterfaceTexts(TextSources::FromEnvironment(), AppTitle(), kAppProductName);
  // Reads MakerPage() from the settings store, so this touches the settings file; a stored empty
  // page leaves the link out of the About text.
  texts.AboutText = FormAboutText(AppTitle(), MakerPage());
  InstallInterfaceTexts(std::move(texts));
}

const InterfaceTexts& CurrentTexts() { return Current(); }

// Returns a copy, unlike CurrentTexts().Text, which returns a reference into the installed object.
std::string InterfaceText(int id) { return Current().Text(id); }

}  // namespace app
