// The settings catalogue: the fixed, ordered 98 rows of the settings list
// (10 group rows, 87 settings, the reset row). Every setting's key, caption,
// default value, editor kind and choice list is defined here; once added,
// the rows are the store every other part reads the settings from by key.
//
// Rows go in a fixed order, so their indexes are fixed: the group rows (key
// "0") are at 0, 18, 26, 32, 37, 50, 54, 74, 83 and 91, the reset row
// "ResetSetting" at 97. Each setting row's value is read once, in catalogue
// order, from the settings store with the row's default; it is taken as
// stored (not checked against the choices, trimmed or converted). The reset
// row's value is fixed and never read.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/interface_texts.h"
#include "listcontrol/list_store.h"
#include "platform/ports/settings_store.h"

namespace app {

// The key path under which the settings are stored.
inline constexpr const char* kSettingsKeyPath = "Software\\Tolvane\\Deverovu\\Settings";
inline constexpr int kCatalogueRowCount = 98;
inline constexpr int kResetRowIndex = 97;
// The back colour of the group rows (OLE colour 0x3E97FD: red 253, green
// 151, blue 62).
inline constexpr int32_t kGroupRowColor = 4102141;

// Reads a setting's stored value, or the default when none is stored.
using SettingReader = std::function<std::string(const std::string& key, const std::string& defaultValue)>;

// Adds the 98 rows to the end of `list`. Captions, choices and defaults that
// are interface texts come from `texts`; "ImageText" defaults to
// `productName` followed by text 189, "OutputFolder" to `desktopFolder`.
void AddSettingsCatalogue(listcontrol::ListStore& list, const InterfaceTexts& texts, std::string_view productName,
                          const std::string& desktopFolder, const SettingReader& read);

// The same with the installed interface texts, the product name, the user's
// desktop folder and the values of `store` under kSettingsKeyPath. An empty
// store (ports::MemorySettingsStore) gives every row its default.
void AddSettingsCatalogue(listcontrol::ListStore& list, ports::SettingsStore& store);

// The settings list and the composition of the program, made to agree: the
// rows with the values of `store` (as above) and the composition's Mask
// folders (`maskFolders`, the engine's), both from the installed interface
// texts, so the "ImageMask" choices the list offers are the files the
// composition draws.
void LoadSettings(listcontrol::ListStore& list, ports::SettingsStore& store, std::vector<std::string>& maskFolders);

// The program's load: the values of the per-user settings file.
void AddSettingsCatalogue(listcontrol::ListStore& list);

// The defaults alone, nothing read (tools and tests).
void AddCatalogueDefaults(listcontrol::ListStore& list);

}  // namespace app
