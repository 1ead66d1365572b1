// The settings list's full repaint of 98 rows in a 300 x 600 control, and
// the filling of 98 rows with Refresh off, beside one plain Cairo fill of
// the same area (the floor a repaint cannot go below). A repaint must stay
// well under one frame (16 ms).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>

#include "cpu_ratio.h"
#include "listcontrol/ctlListbox.h"

namespace {

constexpr int kW = 300, kH = 600, kRows = 98;

// The rows of the program's settings list: groups, choices, colours, texts.
void AddRows(listcontrol::ctlListbox& list) {
  for (int i = 0; i < kRows; ++i) {
    // Every sixth row is a group header (key "0"). The texts are built by
    // appending: GCC 12 at -O3 takes "x" + text for an overlapping copy
    // (-Wrestrict, GCC bug 105651).
    listcontrol::AddItemArgs row{.ListKey = i % 6 == 0 ? "0" : "Key"};
    if (i % 6 != 0) row.ListKey += std::to_string(i);
    row.Title = "Setting ";
    row.Title += std::to_string(i);
    switch (i % 6) {
      case 0:
        row.ModeStyle = listcontrol::ModeStyleHeader;
        row.BackColor = 0xE0E0E0;
        break;
      case 1: case 2:
        row.Text = "240x240";
        row.ComboBoxItems = "32x32|48x48|240x240";
        row.ModeStyle = listcontrol::ModeStyleCombo;
        break;
      case 3:
        row.Text = "FFC993";
        row.ModeStyle = listcontrol::ModeStyleColor;
        break;
      default:
        row.Text = "Value text ";
        row.Text += std::to_string(i);
        break;
    }
    list.AddItem(std::move(row));
  }
}

void Setup(listcontrol::ctlListbox& list) {
  gdi::Font font;
  font.name = "DejaVu Sans";
  font.size = 8.25;
  list.SetFont(font);
  list.SetItemHeight(25);
  list.SetTitleStyle(2);
  list.SetTitleWidth(72);
  list.SetEditable(true);
  list.SetStyle(7);
  list.OnResize(kW, kH);
}

void BM_Repaint(benchmark::State& state) {
  listcontrol::ctlListbox list;
  Setup(list);
  list.SetRefresh(false);
  AddRows(list);
  list.SetRefresh(true);
  list.SetListIndex(5);
  for (auto _ : state) list.DrawList(listcontrol::kGutterNormal);
  state.SetLabel("98 rows 300x600");
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMicrosecond);

// Filling with Refresh off: no repaint and no range update per row (the
// one repaint when the host turns Refresh on again is BM_Repaint).
void BM_FillRefreshOff(benchmark::State& state) {
  listcontrol::ctlListbox list;
  Setup(list);
  list.SetRefresh(false);
  for (auto _ : state) {
    list.Clear();
    AddRows(list);
    benchmark::DoNotOptimize(list.ListCount());
  }
  state.SetLabel("98 rows 300x600");
}
BENCHMARK(BM_FillRefreshOff)->Unit(benchmark::kMicrosecond);

// The floor: one solid fill of the control's area with Cairo.
void BM_CairoFill(benchmark::State& state) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  state.SetLabel("98 rows 300x600");
}
BENCHMARK(BM_CairoFill)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return benchratio::RunAndPrintRatios(argc, argv, "Settings list against one plain Cairo fill of its area",
                                       {"BM_Repaint", "BM_FillRefreshOff"}, "BM_CairoFill");
}
