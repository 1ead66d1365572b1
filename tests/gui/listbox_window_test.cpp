// The settings list in a real window on a private X server, driven through
// xdotool: scrolling by wheel, gutter and keys, every editor opened and
// committed, the pickers answered by keyboard; the recorded ValueChange
// events and the stored values must follow the list's rules, and the window
// must show the list's picture.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "listcontrol/listbox_gtk.h"
#include "platform/toolkit/child_editors_gtk.h"
#include "support/mainloop.h"
#include "support/screen_waits.h"
#include "support/testutil.h"
#include "support/watchdog.h"
#include "support/xsession.h"

extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace {

using listcontrol::ctlListbox;

bool WaitFor(const std::function<bool()>& condition, double seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    testutil::Progress();  // a step that blocks stops these
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}


int Xdo(const std::string& args) { return testutil::Run("xdotool " + args + " 2>/dev/null"); }

// The kinds of the 100 rows, by index modulo 7.
enum Kind { kText, kChoice, kYesNo, kColour, kFile, kFolder, kFont };
Kind KindOf(int i) { return static_cast<Kind>(i % 7); }

struct ListWindow {
  GtkWidget* window = nullptr;
  GtkWidget* fixed = nullptr;
  ctlListbox list;
  std::unique_ptr<listcontrol::ListboxView> view;
  std::vector<std::string> changes;  // "index key=value" per ValueChange
  int clicks = 0;

  explicit ListWindow(const std::string& folder) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "settings list");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);
    gdi::Font font;
    font.name = "DejaVu Sans";
    font.size = 8.25;
    list.SetRefresh(false);
    list.SetFont(font);
    list.SetItemHeight(30);
    list.SetTitleStyle(2);
    list.SetTitleWidth(72);
    list.SetEditable(true);
    list.SetItemColorPressed(0x3E97FD);
    view = std::make_unique<listcontrol::ListboxView>(list, 300, 600);
    for (int i = 0; i < 100; ++i) {
      const std::string key = "row" + std::to_string(i);
      listcontrol::AddItemArgs row{.ListKey = key};
      row.Title = "Row " + std::to_string(i);
      switch (KindOf(i)) {
        case kText: row.Text = "text " + std::to_string(i); break;
        case kChoice:
          row.Text = "b";
          row.ComboBoxItems = "a|b|c";
          row.ModeStyle = listcontrol::ModeStyleCombo;
          break;
        case kYesNo:
          row.Text = "否";
          row.ComboBoxItems = "是|否";
          row.ModeStyle = listcontrol::ModeStyleCombo;
          break;
        case kColour:
          row.Text = "FFFFFF";
          row.ModeStyle = listcontrol::ModeStyleColor;
          break;
        case kFile:
          row.Text = folder + "/start.png";
          row.ModeStyle = listcontrol::ModeStyleFile;
          row.SelectFileFilter = "Pictures|*.png;*.jpg|All Files|*.*";
          break;
        case kFolder:
          row.Text = folder;
          row.ModeStyle = listcontrol::ModeStyleFolder;
          break;
        case kFont:
          row.Text = "DejaVu Sans";
          row.ComboBoxItems = "#Font#";
          row.ModeStyle = listcontrol::ModeStyleCombo;
          break;
      }
      list.AddItem(std::move(row));
    }
    list.SetRefresh(true);
    list.ValueChange = [this](int32_t i, int32_t) {
      changes.push_back(std::to_string(i) + " " + list.Key(i) + "=" + list.List(i));
    };
    list.Click = [this] { ++clicks; };
    gtk_fixed_put(GTK_FIXED(fixed), view->Widget(), 10, 10);
    toolkit::GiveKeysToFocusedEditable(GTK_WINDOW(window));
    gtk_widget_show_all(window);
  }
  ~ListWindow() {
    view.reset();
    gtk_widget_destroy(window);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }

  GtkWidget* Area() { return view->ListView().Area(); }
  // The root position of a point of a widget.
  std::string At(GtkWidget* w, double x, double y) {
    gint ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(w), &ox, &oy);
    if (!gtk_widget_get_has_window(w)) {
      GtkAllocation a;
      gtk_widget_get_allocation(w, &a);
      ox += a.x;
      oy += a.y;
    }
    return std::to_string(ox + static_cast<int>(x)) + " " + std::to_string(oy + static_cast<int>(y));
  }
  void ClickAt(GtkWidget* w, double x, double y, int repeat = 1) {
    Xdo("mousemove --sync " + At(w, x, y));
    Xdo("click --repeat " + std::to_string(repeat) + " --delay 80 1");
  }
  // The y of the middle of a row on screen now.
  double RowY(int row) const { return row * 30.0 - list.ScrollOffset() + 15; }
  size_t Changes() const { return changes.size(); }
};

// The colour picker as the watchdog names it: asked for without a title, it
// takes the toolkit's own title for its colour chooser, in the desktop's
// language; it has no role.
std::string ColourChooser() { return std::string("^") + g_dgettext("gtk30", "Select a Color") + "$"; }

// Runs `answer` from inside the picker's own modal loop once a dialog of
// the given type is on screen and active: a timeout of the main context
// fires there. A dialog still open 30 seconds after the answer is closed
// (and the test fails) instead of hanging the test.
struct DialogAnswer {
  GType type;
  std::function<void(const std::string& dialogXid)> answer;
  testutil::ExpectDialog expected;  // the picker, named as the watchdog sees it
  GtkWindow* dialog = nullptr;
  bool timedOut = false;
  guint source = 0, watchdog = 0;

  DialogAnswer(GType t, const std::string& name, std::function<void(const std::string&)> a)
      : type(t), answer(std::move(a)), expected(name) {
    source = g_timeout_add(100, &DialogAnswer::Tick, this);
  }
  ~DialogAnswer() {
    if (source != 0) g_source_remove(source);
    if (watchdog != 0) g_source_remove(watchdog);
  }
  static gboolean Tick(gpointer self) {
    testutil::Progress();  // the test goes on inside the picker's modal loop
    auto* d = static_cast<DialogAnswer*>(self);
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
      GtkWidget* w = GTK_WIDGET(l->data);
      if (G_TYPE_CHECK_INSTANCE_TYPE(w, d->type) && gtk_widget_get_mapped(w) && gtk_window_is_active(GTK_WINDOW(w))) {
        d->dialog = GTK_WINDOW(w);
      }
    }
    g_list_free(tops);
    if (d->dialog == nullptr) return G_SOURCE_CONTINUE;
    d->source = 0;
    d->watchdog = g_timeout_add(static_cast<guint>(30000 * testutil::kPatience), &DialogAnswer::Watchdog, d);
    d->answer(std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(d->dialog)))));
    return G_SOURCE_REMOVE;
  }
  static gboolean Watchdog(gpointer self) {
    auto* d = static_cast<DialogAnswer*>(self);
    d->watchdog = 0;
    GList* tops = gtk_window_list_toplevels();
    const bool open = g_list_find(tops, d->dialog) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(d->dialog));
    g_list_free(tops);
    if (open) {
      d->timedOut = true;
      gtk_dialog_response(GTK_DIALOG(d->dialog), GTK_RESPONSE_DELETE_EVENT);
    }
    return G_SOURCE_REMOVE;
  }
};

// Runs a shell script in the background (keys typed into whatever window
// has the focus), without waiting: the dialog answering them runs in this
// thread. Its output goes nowhere, so the caller does not wait for it.
void Later(const std::string& script) { testutil::Run("(" + script + ") >/dev/null 2>&1 &"); }

// Sends keys to a dialog from inside its modal loop, step by step: each
// step's command (xdotool, run in the background so that the loop goes on)
// once the dialog shows what that step needs.
class KeysInSteps {
 public:
  struct Step {
    std::function<bool(GtkWindow*)> ready;
    std::string command;
  };
  KeysInSteps(GtkWindow* dialog, std::vector<Step> steps) : dialog_(dialog), steps_(std::move(steps)) {
    source_ = g_timeout_add(100, &KeysInSteps::Tick, this);
  }
  ~KeysInSteps() {
    if (source_ != 0) g_source_remove(source_);
  }
  KeysInSteps(const KeysInSteps&) = delete;
  KeysInSteps& operator=(const KeysInSteps&) = delete;

 private:
  static gboolean Tick(gpointer self) {
    testutil::Progress();
    auto* k = static_cast<KeysInSteps*>(self);
    if (k->next_ < k->steps_.size() && k->steps_[k->next_].ready(k->dialog_)) Later(k->steps_[k->next_++].command);
    if (k->next_ < k->steps_.size()) return G_SOURCE_CONTINUE;
    k->source_ = 0;
    return G_SOURCE_REMOVE;
  }
  GtkWindow* dialog_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  guint source_ = 0;
};

// True once a file picker lists the files of its folder: its list of
// files holds rows (every folder the pickers here open holds some).
bool FilesListed(GtkWidget* w) {
  if (GTK_IS_TREE_VIEW(w)) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(w));
    return model != nullptr && std::string(G_OBJECT_TYPE_NAME(model)) == "GtkFileSystemModel" &&
           gtk_tree_model_iter_n_children(model, nullptr) > 0;
  }
  if (!GTK_IS_CONTAINER(w)) return false;
  bool listed = false;
  gtk_container_forall(
      GTK_CONTAINER(w),
      +[](GtkWidget* child, gpointer p) {
        auto* out = static_cast<bool*>(p);
        *out = *out || FilesListed(child);
      },
      &listed);
  return listed;
}

// Puts a path into a file picker's location field as a person can (Ctrl+L,
// Ctrl+A, BackSpace, then the path pasted with Ctrl+V) and presses Return
// only once the field shows exactly that path. The field completes names
// while it is typed into: on a loaded machine a completion lands between
// typed keys and changes what they make, while a paste is one change. A
// field that shows anything else is cleared and filled again (three times
// at most). Runs from the picker's modal loop; `failed` when the field never
// showed the path, `shown` what it showed last.
class EnterLocation {
 public:
  EnterLocation(GtkWindow* dialog, const std::string& dialogXid, std::string path)
      : dialog_(dialog), dialogXid_(dialogXid), path_(std::move(path)) {
    Enter(kListing);
    source_ = g_timeout_add(100, &EnterLocation::Tick, this);
  }
  ~EnterLocation() {
    if (source_ != 0) g_source_remove(source_);
  }
  EnterLocation(const EnterLocation&) = delete;
  EnterLocation& operator=(const EnterLocation&) = delete;
  bool failed() const { return failed_; }
  // True once Return was sent (or the field never showed the path).
  bool finished() const { return source_ == 0; }
  const std::string& shown() const { return shown_; }

 private:
  enum Phase { kListing, kOpening, kClearing, kTyping };
  void Enter(Phase p) {
    phase_ = p;
    since_ = g_get_monotonic_time();
    stable_ = 0;
  }
  double Seconds() const { return (g_get_monotonic_time() - since_) / 1e6; }
  static gboolean Tick(gpointer self) {
    testutil::Progress();
    auto* t = static_cast<EnterLocation*>(self);
    GtkWidget* focus = gtk_window_get_focus(t->dialog_);
    GtkEntry* entry = focus != nullptr && GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
    const std::string shown = entry != nullptr ? gtk_entry_get_text(entry) : "";
    t->shown_ = shown;
    switch (t->phase_) {
      case kListing:
        // Ctrl+L once the picker has listed its folder, unless its location
        // field has the keys already (Ctrl+L would hide it).
        if (!FilesListed(GTK_WIDGET(t->dialog_))) return G_SOURCE_CONTINUE;
        if (entry == nullptr) Later("xdotool windowactivate --sync " + t->dialogXid_ + " key ctrl+l");
        t->Enter(kOpening);
        return G_SOURCE_CONTINUE;
      case kOpening:
        if (entry == nullptr) {
          if (t->Seconds() > 5) return t->Fail();
          return G_SOURCE_CONTINUE;
        }
        Later("xdotool key ctrl+a BackSpace");
        t->Enter(kClearing);
        return G_SOURCE_CONTINUE;
      case kClearing:
        if (!shown.empty()) {
          if (t->Seconds() > 5) return t->Fail();
          return G_SOURCE_CONTINUE;
        }
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), t->path_.c_str(), -1);
        Later("xdotool key ctrl+v");
        t->Enter(kTyping);
        return G_SOURCE_CONTINUE;
      case kTyping: {
        // The path exactly, nothing completed after it, twice in a row.
        gint from = 0, to = 0;
        const bool selection = entry != nullptr && gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &from, &to);
        if (shown == t->path_ && !selection) {
          if (++t->stable_ < 2) return G_SOURCE_CONTINUE;
          Later("xdotool key Return");
          t->source_ = 0;
          return G_SOURCE_REMOVE;
        }
        t->stable_ = 0;
        if (t->Seconds() < 4) return G_SOURCE_CONTINUE;
        if (++t->attempts_ >= 3) return t->Fail();
        Later("xdotool key ctrl+a BackSpace");
        t->Enter(kClearing);
        return G_SOURCE_CONTINUE;
      }
    }
    return G_SOURCE_CONTINUE;
  }
  gboolean Fail() {
    failed_ = true;
    source_ = 0;
    return G_SOURCE_REMOVE;
  }

  GtkWindow* dialog_;
  std::string dialogXid_, path_, shown_;
  Phase phase_ = kOpening;
  gint64 since_ = 0;
  int stable_ = 0, attempts_ = 0;
  guint source_ = 0;
  bool failed_ = false;
};

// The file picker's location field (the entry that completes file names),
// nullptr when it has none.
GtkWidget* LocationField(GtkWidget* w) {
  if (std::string(G_OBJECT_TYPE_NAME(w)) == "GtkFileChooserEntry") return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GtkWidget* found = nullptr;
  gtk_container_forall(
      GTK_CONTAINER(w),
      +[](GtkWidget* child, gpointer p) {
        auto* out = static_cast<GtkWidget**>(p);
        if (*out == nullptr) *out = LocationField(child);
      },
      &found);
  return found;
}

void ExpectScreenShowsTheList(ListWindow& w) {
  // Let every pending repaint reach the screen first.
  const uint64_t draws = w.view->ListView().DrawCount();
  gtk_widget_queue_draw(w.window);
  ASSERT_TRUE(WaitFor([&] { return w.view->ListView().DrawCount() > draws; }));
  WaitFor([] { return !gtk_events_pending(); }, 2);
  gdk_display_sync(gdk_display_get_default());
  testutil::TempDir dir;
  const std::string file = dir.File("shot.ppm");
  const unsigned long xid = gdk_x11_window_get_xid(gtk_widget_get_window(w.window));
  ASSERT_EQ(testutil::Run("import -depth 8 -window " + std::to_string(xid) + " " + testutil::ShellQuote(file) +
                          " 2>/dev/null"),
            0);
  testutil::NetPbm shot;
  ASSERT_TRUE(testutil::ReadNetPbm(file, shot));
  ASSERT_EQ(shot.depth, 3);
  gint x0 = 0, y0 = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(w.Area(), w.window, 0, 0, &x0, &y0));
  const toolkit::PictureBox& picture = w.list.Surface();
  // The hosted bar lies over the gutter: compare left of it.
  const int W = w.list.Scrollbar1Placement().visible ? w.list.Scrollbar1Placement().left : picture.PixelWidth();
  const int H = picture.PixelHeight();
  ASSERT_LE(x0 + W, shot.width);
  ASSERT_LE(y0 + H, shot.height);
  int mismatches = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const uint8_t* s = &shot.samples[(static_cast<size_t>(y0 + y) * shot.width + (x0 + x)) * 3];
      const gdi::COLORREF want = gdi::GetPixel(picture.hDC(), x, y);
      if (s[0] != gdi::GetRValue(want) || s[1] != gdi::GetGValue(want) || s[2] != gdi::GetBValue(want)) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << "screen differs at " << x << "," << y << ": " << int(s[0]) << "," << int(s[1]) << ","
                        << int(s[2]) << " picture " << std::hex << want;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

class ListboxWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const testutil::XSession& x = testutil::SharedXSession();
    if (!x.ok) GTEST_SKIP() << "no display for window tests: " << x.error;
    if (!testutil::HaveTool("xdotool") || !testutil::HaveTool("import")) {
      GTEST_SKIP() << "xdotool and ImageMagick's import are needed";
    }
    static const bool initialised = gtk_init_check(nullptr, nullptr);
    if (!initialised) GTEST_SKIP() << "GTK could not open " << x.display;
    // Drop-downs and pickers show at their place at once, without the
    // toolkit's transitions, so that a click aims where they are.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    ASSERT_TRUE(testutil::WaitForWindowManager());
  }
};

TEST_F(ListboxWindow, ScrollEditAndPickThroughRealInput) {
  testutil::TempDir dir;
  std::filesystem::create_directories(dir.File("chosen"));
  std::filesystem::create_directories(dir.File("pics"));
  testutil::WriteFile(dir.File("pics/Picked.PNG"), {1, 2, 3});
  ListWindow w(dir.path());
  ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(w.window) && w.view->ListView().DrawCount() > 0; }));
  const unsigned long xid = gdk_x11_window_get_xid(gtk_widget_get_window(w.window));
  if (!WaitFor([&] { return gtk_window_is_active(GTK_WINDOW(w.window)); }, 3)) {
    Xdo("windowactivate --sync " + std::to_string(xid));
  }
  GtkWidget* area = w.Area();
  ASSERT_EQ(w.list.ScrollMax(), 100 * 30 - 600 - 1);
  ASSERT_TRUE(gtk_widget_get_visible(w.view->BarView().Widget())) << "the hosted bar shows while rows overflow";

  // --- scrolling ---------------------------------------------------------
  // Wheel: three rows a notch.
  Xdo("mousemove --sync " + w.At(area, 150, 300));
  Xdo("click --repeat 2 --delay 50 5");
  ASSERT_TRUE(WaitFor([&] { return w.list.ScrollOffset() == 180; })) << w.list.ScrollOffset();
  Xdo("click 4");
  ASSERT_TRUE(WaitFor([&] { return w.list.ScrollOffset() == 90; })) << w.list.ScrollOffset();
  // The hosted bar's down arrow steps one row.
  GtkWidget* bar = w.view->BarView().Widget();
  w.ClickAt(bar, 9, 590);
  ASSERT_TRUE(WaitFor([&] { return w.list.ScrollOffset() == 120; })) << w.list.ScrollOffset();
  // The own gutter's last column: hold its up arrow until the top.
  Xdo("mousemove --sync " + w.At(area, 299, 8));
  Xdo("mousedown 1");
  ASSERT_TRUE(WaitFor([&] { return w.list.ScrollOffset() == 0; }, 5)) << w.list.ScrollOffset();
  Xdo("mouseup 1");
  ASSERT_TRUE(WaitFor([&] { return !w.list.GutterPressed(); }));
  // Keys: End and Home move the selection and the view.
  w.ClickAt(area, 40, w.RowY(0));  // the title column: selects, opens nothing
  ASSERT_TRUE(WaitFor([&] { return w.list.ListIndex() == 0; }));
  Xdo("key End");
  ASSERT_TRUE(WaitFor([&] { return w.list.ListIndex() == 99 && w.list.ScrollOffset() == w.list.ScrollMax(); }));
  Xdo("key Home");
  ASSERT_TRUE(WaitFor([&] { return w.list.ListIndex() == 0 && w.list.ScrollOffset() == 0; }));
  EXPECT_TRUE(w.changes.empty());
  ExpectScreenShowsTheList(w);

  auto& editors = w.view->Editors();
  // --- text editor: Enter, then focus loss -------------------------------
  w.ClickAt(area, 150, w.RowY(0));
  ASSERT_TRUE(WaitFor([&] { return editors.TextVisible() && gtk_widget_has_focus(editors.TextEntry()); }));
  Xdo("key ctrl+a");
  Xdo("type --delay 20 'first'");
  Xdo("key Return");
  ASSERT_TRUE(WaitFor([&] { return w.Changes() == 1; }));
  EXPECT_EQ(w.changes.back(), "0 row0=first");
  EXPECT_FALSE(editors.TextVisible());
  // Delete typed into the editor stays in the editor.
  w.ClickAt(area, 150, w.RowY(7));
  ASSERT_TRUE(WaitFor([&] { return editors.TextVisible() && gtk_widget_has_focus(editors.TextEntry()); }));
  Xdo("key End BackSpace Delete");
  Xdo("type --delay 20 'X'");
  w.ClickAt(area, 40, w.RowY(8));  // elsewhere: the focus-out commit lands first
  ASSERT_TRUE(WaitFor([&] { return w.Changes() == 2; }));
  EXPECT_EQ(w.changes.back(), "7 row7=text X");
  EXPECT_EQ(w.list.ListIndex(), 8);
  EXPECT_FALSE(editors.TextVisible());

  // --- choice editor: pick from the popover --------------------------------
  w.ClickAt(area, 150, w.RowY(1));
  ASSERT_TRUE(WaitFor([&] { return editors.ChoiceVisible() && gtk_widget_get_mapped(editors.ChoiceList()); }));
  {
    // Where the third choice lies once the list has been laid out.
    GdkRectangle cell{};
    GtkTreePath* path = gtk_tree_path_new_from_indices(2, -1);
    ASSERT_TRUE(WaitFor([&] {
      gtk_tree_view_get_cell_area(GTK_TREE_VIEW(editors.ChoiceList()), path, nullptr, &cell);
      return cell.height > 0 && cell.y > 0;
    }));
    // The drop-down is at its place on screen once this process has handled
    // what the X server sent it (the toolkit's animations are off here).
    ASSERT_TRUE(testutil::HandleEventsSentSoFar());
    gtk_tree_view_get_cell_area(GTK_TREE_VIEW(editors.ChoiceList()), path, nullptr, &cell);
    gtk_tree_path_free(path);
    gint bx = 0, by = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(editors.ChoiceList()), cell.x, cell.y, &bx, &by);
    const int clicksBefore = w.clicks;
    w.ClickAt(editors.ChoiceList(), bx + 20, by + cell.height / 2.0);
    ASSERT_TRUE(WaitFor([&] { return w.Changes() == 3; }));
    EXPECT_EQ(w.changes.back(), "1 row1=c");
    EXPECT_EQ(w.clicks, clicksBefore + 1) << "a new choice raises Click after ValueChange";
    EXPECT_FALSE(editors.ChoiceVisible());
  }
  // A value typed into the choice field and left by a click elsewhere is
  // stored without ValueChange. The click that opens the field comes after
  // the double-click time: the one that opened the drop-down before lay at
  // the same place.
  testutil::AfterDoubleClickTime(std::chrono::steady_clock::now());
  w.ClickAt(area, 150, w.RowY(1));
  ASSERT_TRUE(WaitFor([&] { return editors.ChoiceVisible(); }));
  w.ClickAt(editors.ChoiceEntry(), 20, 5);
  ASSERT_TRUE(WaitFor([&] { return gtk_widget_has_focus(editors.ChoiceEntry()); }));
  Xdo("key ctrl+a");
  Xdo("type --delay 20 'typed'");
  w.ClickAt(area, 40, w.RowY(3));
  ASSERT_TRUE(WaitFor([&] { return w.list.List(1) == "typed"; }));
  ASSERT_TRUE(testutil::HandleEventsSentSoFar());
  EXPECT_EQ(w.Changes(), 3u);
  // A double click steps a choice.
  w.ClickAt(area, 150, w.RowY(2), 2);
  ASSERT_TRUE(WaitFor([&] { return w.Changes() == 4; }));
  EXPECT_EQ(w.changes.back(), "2 row2=是");
  Xdo("key Escape");
  w.ClickAt(area, 40, w.RowY(0));
  ASSERT_TRUE(WaitFor([&] { return !editors.ChoiceVisible(); }));

  // --- colour picker -----------------------------------------------------
  {
    std::unique_ptr<KeysInSteps> steps;
    DialogAnswer answer(GTK_TYPE_COLOR_CHOOSER_DIALOG, ColourChooser(), [&](const std::string& dialogXid) {
      // The editor's entry has the focus: the colour typed there, Enter once
      // it shows it, then Select once the chooser has taken it.
      const auto entry = [](GtkWindow* d) {
        GtkWidget* focus = gtk_window_get_focus(d);
        return focus != nullptr && GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
      };
      steps = std::make_unique<KeysInSteps>(
          answer.dialog,
          std::vector<KeysInSteps::Step>{
              {[entry](GtkWindow* d) { return entry(d) != nullptr; },
               "xdotool windowactivate --sync " + dialogXid + " key ctrl+a type --delay 30 '#0080FF'"},
              {[entry](GtkWindow* d) { return entry(d) != nullptr && std::string(gtk_entry_get_text(entry(d))) == "#0080FF"; },
               "xdotool key Return"},
              {[](GtkWindow* d) {
                 GdkRGBA c{};
                 gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(d), &c);
                 return std::lround(c.red * 255) == 0 && std::lround(c.green * 255) == 128 && std::lround(c.blue * 255) == 255;
               },
               "xdotool key alt+s"}});
    });
    w.ClickAt(area, 150, w.RowY(3));
    ASSERT_TRUE(WaitFor([&] { return w.Changes() == 5 || answer.timedOut; }, 45));
    ASSERT_FALSE(answer.timedOut) << "the colour picker did not take the typed answer";
    EXPECT_EQ(w.changes.back(), "3 row3=FF8000") << "OLE colour of red 0, green 128, blue 255";
  }
  // --- file and folder pickers --------------------------------------------
  {
    const std::string picked = dir.File("pics/Picked.PNG");
    std::unique_ptr<EnterLocation> typing;
    DialogAnswer answer(GTK_TYPE_FILE_CHOOSER_DIALOG, testutil::kFileChooser, [&](const std::string& dialogXid) {
      typing = std::make_unique<EnterLocation>(answer.dialog, dialogXid, picked);
    });
    w.ClickAt(area, 150, w.RowY(4));
    ASSERT_TRUE(WaitFor([&] { return w.Changes() == 6; }, 45));
    ASSERT_TRUE(typing != nullptr && !typing->failed())
        << "the location field never showed the path; last: " << (typing ? typing->shown() : "");
    ASSERT_FALSE(answer.timedOut) << "the file picker did not take the typed answer";
    EXPECT_EQ(w.changes.back(), "4 row4=" + picked) << "an upper-case .PNG passes the *.png filter";
  }
  {
    const std::string chosen = dir.File("chosen");
    // The picker opens on the row's folder, selected in its parent: on a
    // loaded machine that selection lands late and fills the location field
    // with the folder's name, over whatever was typed by then. So the path
    // is typed once the selection has landed. Return on the typed folder
    // picks it, or (on a loaded machine) only moves the picker into it.
    // Then, once the picker really shows that folder, its OK button is
    // clicked with the pointer, as a person picks a folder: a second Return
    // would go to whatever the location field holds by then. The click
    // waits for an empty location field: the picker reads a path left there
    // first, and a folder's path with its trailing slash only moves into it
    // again.
    const std::string start = w.list.List(5);
    std::unique_ptr<EnterLocation> typing;
    struct FolderShown {
      DialogAnswer* answer;
      std::string folder;
      std::unique_ptr<EnterLocation>* typing;
      std::string start = {}, dialogXid = {};
      guint source = 0;
      bool clicked = false;
      int retypes = 0;
      std::string seen = {};  // what the picker showed last, for the failure message
    } shown{nullptr, chosen, &typing, start};
    DialogAnswer answer(GTK_TYPE_FILE_CHOOSER_DIALOG, testutil::kFileChooser, [&](const std::string& dialogXid) {
      shown.dialogXid = dialogXid;
      shown.source = g_timeout_add(100, +[](gpointer p) -> gboolean {
        auto* s = static_cast<FolderShown*>(p);
        GList* tops = gtk_window_list_toplevels();
        const bool open = g_list_find(tops, s->answer->dialog) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(s->answer->dialog));
        g_list_free(tops);
        if (!open) {
          s->source = 0;
          return G_SOURCE_REMOVE;
        }
        testutil::Progress();
        gchar* now = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(s->answer->dialog));
        const std::string folderNow = now != nullptr ? now : "";
        g_free(now);
        GtkWidget* location = LocationField(GTK_WIDGET(s->answer->dialog));
        const std::string field = location != nullptr ? gtk_entry_get_text(GTK_ENTRY(location)) : "(none)";
        GtkWidget* focus = gtk_window_get_focus(s->answer->dialog);
        s->seen = "folder " + (folderNow.empty() ? std::string("(none)") : folderNow) + ", location field \"" + field +
                  "\", focus " + (focus != nullptr ? G_OBJECT_TYPE_NAME(focus) : "(none)") +
                  (s->clicked ? ", OK clicked" : "") + ", typed again " + std::to_string(s->retypes) + " times";
        if (!*s->typing) {
          // Started: the row's folder selected in its parent, in the list
          // (and in the location field, when that shows).
          gchar* base = g_path_get_basename(s->start.c_str());
          gchar* parent = g_path_get_dirname(s->start.c_str());
          gchar* selected = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(s->answer->dialog));
          const bool started = folderNow == parent && selected != nullptr && s->start == selected &&
                               (location == nullptr || !gtk_widget_is_visible(location) ||
                                field == std::string(base) + "/");
          g_free(selected);
          g_free(base);
          g_free(parent);
          if (started) *s->typing = std::make_unique<EnterLocation>(s->answer->dialog, s->dialogXid, s->folder + "/");
          return G_SOURCE_CONTINUE;
        }
        if (!(*s->typing)->finished()) return G_SOURCE_CONTINUE;
        // The start's name came back over the typed path (the picker put it
        // there after the typing), and the picker stayed: typed again.
        gchar* base = g_path_get_basename(s->start.c_str());
        const bool overwritten = folderNow != s->folder && field == std::string(base) + "/";
        g_free(base);
        if (overwritten && s->retypes < 3) {
          ++s->retypes;
          *s->typing = std::make_unique<EnterLocation>(s->answer->dialog, s->dialogXid, s->folder + "/");
          return G_SOURCE_CONTINUE;
        }
        if (folderNow != s->folder || s->clicked) return G_SOURCE_CONTINUE;
        if (location != nullptr && !field.empty()) {
          // The path stays in the field after the move into its folder.
          gtk_entry_set_text(GTK_ENTRY(location), "");
          return G_SOURCE_CONTINUE;
        }
        GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(s->answer->dialog), GTK_RESPONSE_ACCEPT);
        if (ok == nullptr || !gtk_widget_get_mapped(ok)) return G_SOURCE_CONTINUE;
        gint ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(ok), &ox, &oy);
        GtkAllocation a;
        gtk_widget_get_allocation(ok, &a);
        if (!gtk_widget_get_has_window(ok)) {
          ox += a.x;
          oy += a.y;
        }
        Later("xdotool mousemove --sync " + std::to_string(ox + a.width / 2) + " " + std::to_string(oy + a.height / 2) +
              " click 1");
        s->clicked = true;
        return G_SOURCE_CONTINUE;
      }, &shown);
    });
    shown.answer = &answer;
    struct StopPolling {
      FolderShown& s;
      ~StopPolling() {
        if (s.source != 0) g_source_remove(s.source);
      }
    } stopPolling{shown};
    w.ClickAt(area, 150, w.RowY(5));
    ASSERT_TRUE(WaitFor([&] { return w.Changes() == 7 || answer.timedOut; }, 45)) << shown.seen;
    ASSERT_TRUE(typing != nullptr && !typing->failed())
        << "the location field never showed the path; last: " << (typing ? typing->shown() : "") << "; the picker showed "
        << shown.seen;
    ASSERT_FALSE(answer.timedOut) << "the folder picker did not take the typed answer; it showed " << shown.seen;
    EXPECT_EQ(w.changes.back(), "5 row5=" + chosen);
  }
  {
    // A cancelled folder picker still reports, and keeps the value.
    std::unique_ptr<KeysInSteps> cancel;
    DialogAnswer answer(GTK_TYPE_FILE_CHOOSER_DIALOG, testutil::kFileChooser, [&](const std::string& dialogXid) {
      // Esc once it has listed its folder: a picker closed while it still
      // fills its list makes the toolkit warn.
      cancel = std::make_unique<KeysInSteps>(
          answer.dialog, std::vector<KeysInSteps::Step>{
                             {[](GtkWindow* d) { return FilesListed(GTK_WIDGET(d)); },
                              "xdotool windowactivate --sync " + dialogXid + " key Escape"}});
    });
    w.ClickAt(area, 150, w.RowY(5));
    ASSERT_TRUE(WaitFor([&] { return w.Changes() == 8; }, 45));
    ASSERT_FALSE(answer.timedOut);
    EXPECT_EQ(w.changes.back(), "5 row5=" + dir.File("chosen"));
  }
  ASSERT_TRUE(testutil::HandleEventsSentSoFar());
  ExpectScreenShowsTheList(w);
}

}  // namespace

namespace {

// The editors on screen: the text editor exactly as wide as the cell it is
// given (no minimum width of its own) and opaque; a drop-down as wide as
// its widest choice as the list draws it and as tall as its rows, up to
// its limit.
TEST_F(ListboxWindow, EditorsKeepTheirCellAndDropDownsFitTheirChoices) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 700, 600);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), fixed);
  GtkWidget* under = gtk_drawing_area_new();
  gtk_widget_set_size_request(under, 300, 300);
  gtk_fixed_put(GTK_FIXED(fixed), under, 0, 0);
  auto editors = std::make_unique<toolkit::GtkChildEditors>(fixed, under);
  gtk_widget_show_all(window);
  ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(window); }));
  const ports::EditorFont font{"DejaVu Sans", 8.25, false, false};

  auto allocated = [](GtkWidget* w) {
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    return a;
  };
  editors->ShowText({95, 40, 80, 14}, font, "a long text that is wider than the cell it edits", {});
  ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(editors->TextEntry()) && allocated(editors->TextEntry()).width > 1; }));
  // Laid out: the width it is given, or the one it keeps.
  WaitFor([&] { return allocated(editors->TextEntry()).width == 80; }, 5);
  EXPECT_EQ(allocated(editors->TextEntry()).width, 80) << "the editor spills out of its cell";
  {
    GtkStyleContext* style = gtk_widget_get_style_context(editors->TextEntry());
    GdkRGBA background{};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_background_color(style, gtk_style_context_get_state(style), &background);
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_DOUBLE_EQ(background.alpha, 1.0) << "the old value would show through the editor";
  }
  editors->HideText();

  // The widest choice as the list's rows draw it.
  auto widest = [&](const std::vector<std::string>& choices) {
    PangoLayout* layout = gtk_widget_create_pango_layout(editors->ChoiceList(), nullptr);
    int most = 0;
    for (const std::string& c : choices) {
      pango_layout_set_text(layout, c.c_str(), -1);
      int w = 0, h = 0;
      pango_layout_get_pixel_size(layout, &w, &h);
      most = std::max(most, w);
    }
    g_object_unref(layout);
    return most;
  };
  const std::vector<std::string> few = {"圆角", "直角", "斜角"};
  const std::vector<std::string> names = {"无", "增加更多噪点", "BGR色彩交替", "BRG色彩交替", "GBR色彩交替",
                                          "GRB色彩交替", "RBG色彩交替", "水下效果", "褐色", "平滑", "锐化",
                                          "模糊", "更模糊", "增加噪点", "水族馆", "液化"};
  struct Case {
    const char* name;
    std::vector<std::string> choices;
  };
  int fewHeight = 0;
  for (const Case& c : {Case{"three corners", few}, Case{"effect names", names}}) {
    editors->ShowChoice({95, 40, 80, 20}, font, c.choices.front(), c.choices, {});
    GtkWidget* list = editors->ChoiceList();
    GtkWidget* scroll = gtk_widget_get_parent(list);
    ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(list) && allocated(scroll).height > 1; })) << c.name;
    const ports::DropDownSize size = editors->ListSize();
    // Laid out: the height it is given, or the one it keeps.
    WaitFor([&] { return allocated(scroll).height == size.height; }, 5);
    GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(list), 0);
    const int room = gtk_tree_view_column_get_width(column);
    EXPECT_GE(room, widest(c.choices) + 4) << c.name << ": names are cut";
    EXPECT_GE(allocated(scroll).width, 80) << c.name << ": narrower than the cell";
    EXPECT_EQ(allocated(scroll).height, size.height) << c.name;
    // The rows fill the box: no empty room below the last one, unless it
    // scrolls.
    GdkRectangle last{};
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(c.choices.size()) - 1, -1);
    gtk_tree_view_get_background_area(GTK_TREE_VIEW(list), path, nullptr, &last);
    gtk_tree_path_free(path);
    if (!size.scrolls) {
      EXPECT_GE(last.y + last.height, size.height - 2) << c.name << ": empty room below the rows";
      EXPECT_LE(last.y + last.height, size.height) << c.name << ": the last row is cut";
    }
    if (c.choices.size() == 3) fewHeight = size.height;
    editors->HideChoice();
  }
  EXPECT_LT(fewHeight, 120);
  editors.reset();
  gtk_widget_destroy(window);
  testutil::HandleEventsSentSoFar();
}

}  // namespace
