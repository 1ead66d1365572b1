// A settings list of a given size with headless editors, scripted pickers
// and a manual clock, recording its events in one log.
#pragma once

#include <string>
#include <vector>

#include "listcontrol/ctlListbox.h"
#include "platform/ports/child_editors.h"
#include "platform/ports/pickers.h"
#include "platform/toolkit/toolkit_timer.h"
#include "support/numbered.h"

namespace listtest {

struct Listbox {
  toolkit::ManualTimers timers;
  ports::HeadlessChildEditors editors;
  ports::ScriptedPickers pickers;
  listcontrol::ctlListbox list;
  std::vector<std::string> log;

  Listbox(int32_t width, int32_t height, int32_t itemHeight = 30) {
    list.SetTimers(&timers);
    list.Scrollbar1().SetTimers(&timers);
    list.SetEditors(&editors);
    list.SetPickers(&pickers);
    list.SetItemHeight(itemHeight);
    list.OnResize(width, height);
    list.ValueChange = [this](int32_t i, int32_t n) { Log("ValueChange " + std::to_string(i) + " " + std::to_string(n)); };
    list.Click = [this] { Log("Click"); };
    list.DblClick = [this] { Log("DblClick"); };
    list.KeyDown = [this](int16_t k, int16_t) { Log("KeyDown " + std::to_string(k)); };
    list.KeyUp = [this](int16_t k, int16_t s) { Log("KeyUp " + std::to_string(k) + " " + std::to_string(s)); };
    list.MouseMove = [this](int16_t&, int16_t&, float&, float&, int32_t& i) { Log("MouseMove " + std::to_string(i)); };
    list.MouseUp = [this](int16_t&, int16_t&, float&, float&, int32_t& i) { Log("MouseUp " + std::to_string(i)); };
  }
  void Log(const std::string& s) { log.push_back(s); }
  // Adds `n` text rows keyed k0, k1, ... with the value v0, v1, ... (Refresh
  // off while filling, as the hosts do).
  void AddTextRows(int n) {
    list.SetRefresh(false);
    for (int i = 0; i < n; ++i) list.AddItem({.ListKey = testutil::Numbered("k", i), .Text = testutil::Numbered("v", i)});
    list.SetRefresh(true);
  }
  void AddRow(listcontrol::AddItemArgs row) { list.AddItem(std::move(row)); }
  // A full left click at a point, as the window delivers it.
  void Click(double x, double y) {
    list.OnMouseDown(1, 0, x, y);
    list.OnMouseUp(1, 0, x, y);
    list.OnClick();
  }
  void DoubleClick(double x, double y) {
    Click(x, y);
    list.OnDblClick();
    list.OnMouseUp(1, 0, x, y);
  }
  std::vector<std::string> TakeLog() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
};

inline listcontrol::AddItemArgs Row(const std::string& key, const std::string& text, int32_t mode,
                                    const std::string& items = "") {
  listcontrol::AddItemArgs a{.ListKey = key, .Text = text};
  a.ModeStyle = mode;
  a.ComboBoxItems = items;
  return a;
}

}  // namespace listtest
