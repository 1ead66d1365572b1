// The numbered interface texts 101 to 300, the About text and the choice
// list of the mask pictures.
//
// Every text the windows show comes from here, by number. Without a language
// file the texts are the built-in Chinese ones; when "language.ini" is found
// (in the folders of TextSources::Folders below, beside the program first)
// every numbered text comes from it, a number it lacks reading as empty,
// except for the fixed parts of the composite texts 113, 114, 116, 189 and
// 300. Texts 154 and 214 are one entry (that of 214); 230 and 298 have no
// text. Texts are data: they are never used as a format, markup, a shell
// word or a path pattern.
//
// The libraries below the application read the texts through
// platform/interface_text.h; installing texts here feeds that reader too.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace app {

constexpr int kFirstText = 101;
constexpr int kLastText = 300;

// The way from the installed program's folder to its installation's data
// folder, as the build compiled it in: relative to the program's folder
// ("../share/deverovu") when the install puts both below its prefix, or
// absolute when the data is installed at a fixed place.
std::string CompiledDataFromProgram();

// The folders searched for the language file and the "Mask" folder, in order.
struct TextSources {
  std::string programFolder;           // the running program's folder
  std::string dataHome;                // $XDG_DATA_HOME
  std::vector<std::string> dataDirs;   // $XDG_DATA_DIRS
  std::string dataFromProgram = CompiledDataFromProgram();
  // From /proc/self/exe and the environment (XDG defaults when unset).
  static TextSources FromEnvironment();
  // The data folder of the installation the program belongs to, found from
  // the program's folder by dataFromProgram: <prefix>/bin/deverovu has
  // <prefix>/share/deverovu, wherever the prefix is (an absolute
  // dataFromProgram is that folder itself). "" without a program folder.
  std::string InstalledDataFolder() const;
  // programFolder (a build or a copy keeps its data beside the program),
  // dataHome/deverovu (the user's own), InstalledDataFolder() (what the
  // program was installed with), each dataDirs entry/deverovu; a folder
  // named twice is searched once.
  std::vector<std::string> Folders() const;
  // The first "language.ini" file found, "" when none.
  std::string LanguageFile() const;
  // Every "Mask" folder found, in the order of Folders(): together they are
  // the program's one Mask folder (the masks installed with the program and
  // the user's own add up).
  std::vector<std::string> MaskFolders() const;
};

struct InterfaceTexts {
  std::array<std::string, kLastText - kFirstText + 1> text;  // by id - 101
  std::string AboutText;
  // The program's Mask folders, in the order of the search (none when no
  // source holds one). The mask choices below are their files, and the
  // composition draws a chosen mask from the first of them that holds it.
  std::vector<std::string> MaskFolders;
  // Text 249, then for every file below each of MaskFolders in turn "|" and
  // its path relative to that folder ("a.png", "sub/b.png"), folders breadth
  // first, names sorted within a folder; a path an earlier Mask folder
  // listed is not listed again.
  std::string MaskList;
  // The text of an id; "" outside 101..300.
  const std::string& Text(int id) const;
};

// The plain built-in text of an id ("" for the composites and ids without one).
std::string BuiltInText(int id);

// Forms every text from the sources (the built-in texts when no language
// file is found). `appTitle` and `productName` fill the composites.
InterfaceTexts BuildInterfaceTexts(const TextSources& sources, std::string_view appTitle,
                                   std::string_view productName);

// The body of the About box: the title, the maker's home page (left out when
// `makerPage` is empty: the link is switched off) and the rights lines.
std::string FormAboutText(std::string_view appTitle, std::string_view makerPage);

// The texts every reader sees from now on (InterfaceText below and the
// libraries' reader).
void InstallInterfaceTexts(InterfaceTexts texts);
// The built-in texts, with no mask folder (tests, tools).
void InstallBuiltInTexts();
// Start-up: the texts from the program's own sources; the About text names
// the maker's page of the settings (MakerPage).
void LoadInterfaceTexts();

const InterfaceTexts& CurrentTexts();
std::string InterfaceText(int id);

}  // namespace app
