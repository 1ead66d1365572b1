// The interface texts: built in, from a language file (UTF-8 and GB18030),
// the composites, the About text and the mask list.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/interface_texts.h"
#include "platform/base/interface_text.h"
#include "support/numbered.h"
#include "support/testutil.h"

namespace {

const std::string kTitle = "Deverovu 2.6";
const std::string kProduct = "Deverovu";

// The plain built-in texts, id by id.
const std::map<int, std::string>& ExpectedPlain() {
  static const std::map<int, std::string> texts = {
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
      {214, "绘制位置"},
  };
  return texts;
}

void Write(const std::string& path, const std::string& text) {
  ASSERT_TRUE(testutil::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
}

// A program folder of its own for each test.
class Texts : public ::testing::Test {
 protected:
  app::InterfaceTexts Build() const {
    app::TextSources s;
    s.programFolder = dir_.path();
    return app::BuildInterfaceTexts(s, kTitle, kProduct);
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void MakeFolder(const std::string& name) const {
    ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(dir_.File(name))), 0);
  }
  testutil::TempDir dir_;
};

TEST_F(Texts, BuiltInTextsAndComposites) {
  const app::InterfaceTexts t = Build();
  for (const auto& [id, text] : ExpectedPlain()) EXPECT_EQ(t.Text(id), text) << id;
  EXPECT_EQ(t.Text(154), "绘制位置");
  EXPECT_EQ(t.Text(230), "");
  EXPECT_EQ(t.Text(298), "");
  EXPECT_NE(t.Text(110).find("["), std::string::npos);
  EXPECT_EQ(t.Text(113), "关于 Deverovu 2.6 使用问题&body=请提出建议或详细描述错误情况：");
  EXPECT_EQ(t.Text(114), "欢迎您使用 Deverovu 2.6 免费版");
  EXPECT_EQ(t.Text(116), "Deverovu 是一款没有任何限制的完全免费软件。假如您希望捐助软件作者，请与作者联系。");
  EXPECT_EQ(t.Text(189), "\\n你自己的个性化图片工具");  // a backslash and n, no line break
  const std::string& effects = t.Text(300);
  EXPECT_EQ(effects.substr(0, effects.find('|', 4)), "无|平滑");
  EXPECT_EQ(std::count(effects.begin(), effects.end(), '|'), 98);
  EXPECT_EQ(effects.substr(effects.rfind("|StuckiBW")), "|StuckiBW 10|BurkeBW 10|伽玛校正+|伽玛校正-");
  EXPECT_NE(effects.find("|湿纸|柔化红|"), std::string::npos);
  EXPECT_EQ(t.Text(100), "");
  EXPECT_EQ(t.Text(301), "");
  EXPECT_EQ(t.AboutText.substr(0, kTitle.size() + 13), kTitle + "\n\nHome page:\n");
  EXPECT_NE(t.AboutText.find("https://"), std::string::npos);
  EXPECT_EQ(t.MaskList, "无");
}

TEST_F(Texts, EveryNumberedTextComesFromTheLanguageFile) {
  std::string file;
  for (int id = 101; id <= 300; ++id) file += std::to_string(id) + " T" + std::to_string(id) + "\n";
  Write(Path("language.ini"), file);
  const app::InterfaceTexts t = Build();
  const std::map<int, std::string> special = {
      {113, kTitle + " T113"},
      {114, "T114 " + kTitle},
      {116, kProduct + " T116"},
      {154, "T214"},
      {189, "\\nT189"},
      {230, ""},
      {298, ""},
      {300, "T249|T300"},
  };
  for (int id = 101; id <= 300; ++id) {
    const auto it = special.find(id);
    EXPECT_EQ(t.Text(id), it != special.end() ? it->second : testutil::Numbered("T", id)) << id;
  }
  // The About text never comes from the file; masks start with text 249.
  EXPECT_EQ(t.AboutText, Texts::Build().AboutText);
  EXPECT_EQ(t.MaskList, "T249");
}

TEST_F(Texts, ALanguageFileBlanksWhatItLacks) {
  const struct {
    const char* file;
    std::map<int, std::string> expected;
  } cases[] = {
      {"101 OK",
       {{101, "OK"}, {102, ""}, {244, ""}, {113, kTitle + " "}, {114, " " + kTitle}, {116, kProduct + " "},
        {189, "\\n"}, {300, "|"}}},
      {"154 one\n214 two\n230 x\n298 y", {{154, "two"}, {214, "two"}, {230, ""}, {298, ""}}},
      {"249 None\n300 Smooth|Sharpen", {{249, "None"}, {300, "None|Smooth|Sharpen"}}},
      {"not a language file at all", {{101, ""}, {249, ""}, {300, "|"}}},
      {"", {{101, ""}, {300, "|"}}},
  };
  for (const auto& c : cases) {
    Write(Path("language.ini"), c.file);
    const app::InterfaceTexts t = Build();
    for (const auto& [id, text] : c.expected) EXPECT_EQ(t.Text(id), text) << c.file << " / " << id;
  }
}

// A translator's file in GB18030 (written by iconv) reads like its UTF-8 form.
TEST_F(Texts, ChineseLanguageFilesInEitherEncoding) {
  if (!testutil::HaveTool("iconv")) GTEST_SKIP() << "iconv missing";
  const std::string file = "101 好的\r\n249 没有\r\n300 乗亅|平滑\r\n189 第二行\r\n";
  Write(Path("utf8.txt"), file);
  for (const char* charset : {"UTF-8", "GB18030"}) {
    ASSERT_EQ(testutil::Run("iconv -f UTF-8 -t " + std::string(charset) + " " + testutil::ShellQuote(Path("utf8.txt")) +
                            " > " + testutil::ShellQuote(Path("language.ini"))),
              0);
    const app::InterfaceTexts t = Build();
    EXPECT_EQ(t.Text(101), "好的") << charset;
    EXPECT_EQ(t.Text(300), "没有|乗亅|平滑") << charset;
    EXPECT_EQ(t.Text(189), "\\n第二行") << charset;
    EXPECT_EQ(t.MaskList, "没有") << charset;
  }
}

TEST_F(Texts, TheLanguageFileAndMasksAreFoundInTheirFoldersInOrder) {
  testutil::TempDir data;
  app::TextSources s;
  s.programFolder = dir_.path();
  s.dataHome = data.File("home");
  s.dataDirs = {data.File("first"), data.File("second")};
  ASSERT_EQ(testutil::Run("cd " + testutil::ShellQuote(data.path()) +
                          " && mkdir -p home/deverovu first/deverovu/Mask second/deverovu/Mask"
                          " && echo '101 second' > second/deverovu/language.ini && touch second/deverovu/Mask/s.png"),
            0);
  EXPECT_EQ(app::BuildInterfaceTexts(s, kTitle, kProduct).Text(101), "second");
  // The first Mask folder is empty, the second's file is listed; the
  // language file has no text 249.
  EXPECT_EQ(app::BuildInterfaceTexts(s, kTitle, kProduct).MaskList, "|s.png");
  Write(data.File("home/deverovu/language.ini"), "101 home");
  EXPECT_EQ(app::BuildInterfaceTexts(s, kTitle, kProduct).Text(101), "home");
  Write(Path("language.ini"), "101 beside");
  MakeFolder("Mask");
  Write(Path("Mask/p.png"), "");
  EXPECT_EQ(app::BuildInterfaceTexts(s, kTitle, kProduct).Text(101), "beside");
  EXPECT_EQ(app::BuildInterfaceTexts(s, kTitle, kProduct).MaskList, "|p.png|s.png");
}

// The whole order of the search, each folder holding both a language file
// and a Mask folder until it is taken away: beside the program, the user's
// data folder, the data folder of the installation the program belongs to
// (found from the program's folder alone, so a program installed under any
// prefix finds what was installed with it), then the system's data folders;
// a folder that is also a system data folder is searched once. The first
// language file gives the texts; the Mask folders add up, in that order.
TEST(TextSourcesOrder, TheFirstLanguageFileGivesTheTextsAndEveryMaskFolderItsMasks) {
  testutil::TempDir data;
  app::TextSources s;
  s.programFolder = data.File("prefix/bin");
  s.dataHome = data.File("home");
  s.dataDirs = {data.File("first"), data.File("prefix/share/"), data.File("second")};
  EXPECT_EQ(s.InstalledDataFolder(), data.File("prefix/share/deverovu"));
  const std::vector<std::string> folders = {data.File("prefix/bin"), data.File("home/deverovu"),
                                            data.File("prefix/share/deverovu"), data.File("first/deverovu"),
                                            data.File("second/deverovu")};
  EXPECT_EQ(s.Folders(), folders);
  for (size_t i = 0; i < folders.size(); ++i) {
    ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(folders[i] + "/Mask")), 0);
    Write(folders[i] + "/language.ini", "101 f" + std::to_string(i));
    Write(folders[i] + "/Mask/f" + std::to_string(i) + ".png", "x");
  }
  for (size_t i = 0; i < folders.size(); ++i) {
    const app::InterfaceTexts t = app::BuildInterfaceTexts(s, kTitle, kProduct);
    EXPECT_EQ(t.Text(101), "f" + std::to_string(i)) << folders[i];
    // The language file has no text 249.
    std::vector<std::string> masks;
    std::string list;
    for (size_t j = i; j < folders.size(); ++j) {
      masks.push_back(folders[j] + "/Mask");
      list += "|f" + std::to_string(j) + ".png";
    }
    EXPECT_EQ(t.MaskFolders, masks) << folders[i];
    EXPECT_EQ(t.MaskList, list) << folders[i];
    ASSERT_EQ(testutil::Run("rm -r " + testutil::ShellQuote(folders[i] + "/language.ini") + " " +
                            testutil::ShellQuote(folders[i] + "/Mask")),
              0);
  }
  const app::InterfaceTexts none = app::BuildInterfaceTexts(s, kTitle, kProduct);
  EXPECT_EQ(none.Text(101), "确定");
  EXPECT_TRUE(none.MaskFolders.empty());
  EXPECT_EQ(none.MaskList, "无");
}

// The installation's data folder is <prefix>/share/deverovu for the program
// <prefix>/bin/deverovu, by its name (the program's folder names no link),
// as the usual install compiles it in; another way compiled in is followed
// from the program's folder the same way, and an absolute one (data
// installed at a fixed place) is the folder whatever the program's.
// Without a program folder there is none, and the search starts at the
// user's data folder.
TEST(TextSourcesOrder, TheInstallationsDataFolderLiesBesideTheProgramsFolder) {
  const struct {
    const char* programFolder;
    const char* dataFromProgram;  // nullptr: the one compiled in
    const char* expected;
  } cases[] = {
      {"/opt/deverovu-2.6/bin", nullptr, "/opt/deverovu-2.6/share/deverovu"},
      {"/home/user/.local/bin", nullptr, "/home/user/.local/share/deverovu"},
      {"/usr/bin", nullptr, "/usr/share/deverovu"},
      {"/", nullptr, "/share/deverovu"},
      {"", nullptr, ""},
      {"/p/libexec/deverovu", "../../lib/data/deverovu", "/p/lib/data/deverovu"},
      {"/usr/bin", "/opt/dvdata/deverovu", "/opt/dvdata/deverovu"},
      {"/a/b/c/d/bin", "/opt/dvdata/deverovu", "/opt/dvdata/deverovu"},
      {"", "/opt/dvdata/deverovu", ""},
  };
  for (const auto& c : cases) {
    app::TextSources s;
    s.programFolder = c.programFolder;
    if (c.dataFromProgram != nullptr) s.dataFromProgram = c.dataFromProgram;
    EXPECT_EQ(s.InstalledDataFolder(), c.expected) << c.programFolder << " " << s.dataFromProgram;
  }
  app::TextSources none;
  none.dataHome = "/home/user/.local/share";
  none.dataDirs = {"/usr/share"};
  EXPECT_EQ(none.Folders(), (std::vector<std::string>{"/home/user/.local/share/deverovu", "/usr/share/deverovu"}));
}

TEST_F(Texts, TheMaskListNamesEveryFileBelowTheMaskFolder) {
  MakeFolder("Mask/sub/deeper");
  MakeFolder("Mask/another");
  for (const char* f : {"Mask/b.png", "Mask/a.png", "Mask/sub/b.png", "Mask/sub/deeper/c.gif", "Mask/another/b.png",
                        "Mask/.hidden.png", "Mask/no|choice.png"}) {
    Write(Path(f), "x");
  }
  ASSERT_EQ(testutil::Run("cd " + testutil::ShellQuote(Path("Mask")) +
                          " && ln -s .. sub/up && ln -s a.png link.png && touch \"$(printf 'bad\\377.png')\""),
            0);
  EXPECT_EQ(Build().MaskList, "无|.hidden.png|a.png|b.png|link.png|another/b.png|sub/b.png|sub/deeper/c.gif");
}

// The Mask folders of every source add up: the choices are the files of
// each folder in turn (in the search's order, each walked as one folder is),
// a path an earlier folder listed not listed again, so that the masks the
// program was installed with stay beside the user's own. A "Mask" that is
// no folder adds nothing.
TEST(TextSourcesOrder, TheMaskListNamesTheFilesOfEveryMaskFolderInTurn) {
  testutil::TempDir data;
  app::TextSources s;
  s.programFolder = data.File("prefix/bin");
  s.dataHome = data.File("home");
  s.dataDirs = {data.File("first"), data.File("second")};
  const std::string beside = data.File("prefix/bin/Mask"), own = data.File("home/deverovu/Mask"),
                    installed = data.File("prefix/share/deverovu/Mask"), first = data.File("first/deverovu/Mask");
  for (const std::string& folder : {beside + "/sub", beside + "/d.png", own + "/sub", installed + "/deeper", first}) {
    ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(folder)), 0);
  }
  for (const std::string& file :
       {beside + "/b.png", beside + "/sub/x.png", beside + "/d.png/e.png", own + "/b.png", own + "/a.png",
        own + "/sub/x.png", own + "/sub/y.png", installed + "/a.png", installed + "/c.png", installed + "/d.png",
        installed + "/deeper/z.png", first + "/c.png", first + "/f.png"}) {
    Write(file, "x");
  }
  ASSERT_EQ(testutil::Run("mkdir -p " + testutil::ShellQuote(data.File("second/deverovu"))), 0);
  Write(data.File("second/deverovu/Mask"), "no folder");
  const app::InterfaceTexts t = app::BuildInterfaceTexts(s, kTitle, kProduct);
  EXPECT_EQ(t.MaskFolders, (std::vector<std::string>{beside, own, installed, first}));
  EXPECT_EQ(t.MaskList, "无|b.png|d.png/e.png|sub/x.png|a.png|sub/y.png|c.png|d.png|deeper/z.png|f.png");
}

TEST(InstalledTexts, FeedTheLibrariesReader) {
  app::InstallBuiltInTexts();
  EXPECT_EQ(uitext::InterfaceText(245), "存在同名文件，是否覆盖已经存在的文件？");
  EXPECT_EQ(app::InterfaceText(244), "无法载入 GDI+ 运行库支持，程序将退出。");
  app::InterfaceTexts other;
  other.text[249 - 101] = "None";
  app::InstallInterfaceTexts(other);
  EXPECT_EQ(uitext::InterfaceText(249), "None");
  EXPECT_EQ(uitext::InterfaceText(245), "");
  app::InstallBuiltInTexts();
  EXPECT_EQ(uitext::InterfaceText(249), "无");
}

}  // namespace
