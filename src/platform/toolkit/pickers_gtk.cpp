/*
 * Runs modal GTK dialogs for a colour, a folder, a file to open and a file to save. Each dialog is
 * transient for the owner's native window, or else for the anchor widget's top-level window. Each
 * picker runs its dialog to the end, reads a result only when the accepting response came back,
 * destroys the dialog, and otherwise returns nothing. File filters match any letter case because
 * each letter of a pattern is rewritten as a bracket pair. Colours are passed as 0x00BBGGRR
 * values, with red in the lowest byte.
 */
#include "platform/toolkit/pickers_gtk.h"

#include <algorithm>
#include <cctype>

#include "platform/toolkit/toolkit_gtk.h"

namespace toolkit {

std::string CaseFreePattern(const std::string& pattern) {
  // "*.*" becomes "*" so files without an extension match too; other patterns are rewritten letter
  // by letter, so "*.Png" becomes "*.[pP][nN][gG]".
  if (pattern == "*.*") return "*";
  std::string out;
  // Each byte goes through unsigned char because isalpha on a negative char value is undefined.
  for (unsigned char ch : pattern) {
    if (std::isalpha(ch)) {
      out += '[';
      out += static_cast<char>(std::tolower(ch));
      out += static_cast<char>(std::toupper(ch));
      out += ']';
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

uint8_t ChannelByte(double v) {
  // Values are clamped to 0..1 and then rounded: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.
  v = std::clamp(v, 0.0, 1.0);
  return static_cast<uint8_t>(v * 255.0 + 0.5);
}

namespace {
// A picker's title: the one asked for, else the toolkit's own words for
// what it does (never the program's name, which the window manager would
// show for a window without a title).
std::string TitleOr(const std::string& title, const char* context, const char* toolkitText) {
  return title.empty() ? ToolkitTitle(context, toolkitText) : title;
}
}  // namespace

GtkWindow* GtkPickers::Owner(ports::OwnerWindow owner) const {
  // An explicit owner wins; otherwise the anchor's top-level is used. The result is nullptr (a
  // dialog without a parent) when there is no anchor or its top-level is not a window.
  if (owner.native != nullptr) return GTK_WINDOW(owner.native);
  if (anchor_ == nullptr) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(anchor_);
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

std::optional<uint32_t> GtkPickers::PickColor(ports::OwnerWindow owner, const std::string& title, uint32_t initial) {
  GtkWidget* d = gtk_color_chooser_dialog_new(TitleOr(title, nullptr, "Select a Color").c_str(), Owner(owner));
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(d), FALSE);
  // Unpacks 0x00BBGGRR: 0x0000FF80 gives red 0x80/255 (about 0.502), green 1.0 and blue 0, always
  // fully opaque.
  GdkRGBA c{(initial & 0xFF) / 255.0, ((initial >> 8) & 0xFF) / 255.0, ((initial >> 16) & 0xFF) / 255.0, 1.0};
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(d), &c);
  // show-editor opens the dialog on the custom colour editor instead of the palette.
  g_object_set(d, "show-editor", TRUE, nullptr);
  gtk_window_set_modal(GTK_WINDOW(d), TRUE);
  const gint response = gtk_dialog_run(GTK_DIALOG(d));
  std::optional<uint32_t> result;
  // Any other response, such as Cancel or closing the window, leaves result empty.
  if (response == GTK_RESPONSE_OK) {
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(d), &c);
    // Repacks in the same layout, with the top byte left at 0.
    result = uint32_t{ChannelByte(c.red)} | (uint32_t{ChannelByte(c.green)} << 8) |
             (uint32_t{ChannelByte(c.blue)} << 16);
  }
  DestroyDialog(d);
  return result;
}

namespace {
// Runs a file chooser; the chosen path, or nothing when cancelled.
std::optional<std::string> RunChooser(GtkWidget* d) {
  std::optional<std::string> result;
  if (gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
    // An accepted dialog that yields no local file name still gives no result.
    if (name != nullptr) result = std::string(name);
    g_free(name);
  }
  DestroyDialog(d);
  return result;
}

// Keeps the status label in step with the selection; no selection shows an empty label.
void ShowSelected(GtkFileChooser* chooser, gpointer label) {
  gchar* name = gtk_file_chooser_get_filename(chooser);
  gtk_label_set_text(GTK_LABEL(label), name != nullptr ? name : "");
  g_free(name);
}
}  // namespace

std::optional<std::string> GtkPickers::PickFolder(ports::OwnerWindow owner, const std::string& title,
                                                  const std::string& initialFolder) {
  GtkWidget* d = gtk_file_chooser_dialog_new(TitleOr(title, "Stock label", "_Open").c_str(), Owner(owner),
                                             GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, ToolkitLabel("_Cancel").c_str(),
                                             GTK_RESPONSE_CANCEL, ToolkitLabel("_OK").c_str(), GTK_RESPONSE_ACCEPT,
                                             nullptr);
  gtk_window_set_modal(GTK_WINDOW(d), TRUE);
  // The path of the selected folder as status text under the tree.
  GtkWidget* status = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(status), PANGO_ELLIPSIZE_MIDDLE);
  gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(d), status);
  g_signal_connect(d, "selection-changed", G_CALLBACK(ShowSelected), status);
  // A missing or non-folder start path is ignored, and the chooser keeps its own start.
  // set_filename selects the folder itself rather than opening it.
  if (!initialFolder.empty() && g_file_test(initialFolder.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(d), initialFolder.c_str());
  }
  return RunChooser(d);
}

namespace {
// The filters of a file chooser, each pattern matching in any letter case.
void AddFilters(GtkWidget* d, const std::vector<ports::FileFilter>& filters) {
  for (const ports::FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Every pattern of a filter is added in its case-free form.
    for (const std::string& p : f.patterns) gtk_file_filter_add_pattern(filter, CaseFreePattern(p).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), filter);
  }
}

bool IsFolder(const std::string& path) { return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

// A modal file chooser over `parent` for `action` with Cancel and
// `acceptLabel` (the toolkit's own words for both, in the desktop's
// language), its filters, starting in initialFolder when that is a folder.
// Without a title it is titled with the accept button's words.
GtkWidget* NewFileChooser(GtkWindow* parent, const std::string& title, GtkFileChooserAction action,
                          const char* acceptLabel, const std::string& initialFolder,
                          const std::vector<ports::FileFilter>& filters) {
  GtkWidget* d = gtk_file_chooser_dialog_new(TitleOr(title, "Stock label", acceptLabel).c_str(), parent, action,
                                             ToolkitLabel("_Cancel").c_str(), GTK_RESPONSE_CANCEL,
                                             ToolkitLabel(acceptLabel).c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(d), TRUE);
  AddFilters(d, filters);
  // Here set_current_folder opens the folder, unlike PickFolder, which selects it.
  if (IsFolder(initialFolder)) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), initialFolder.c_str());
  return d;
}
}  // namespace

std::optional<std::string> GtkPickers::PickFile(ports::OwnerWindow owner, const std::string& title,
                                                const std::string& initialFolder,
                                                const std::vector<ports::FileFilter>& filters) {
  return RunChooser(NewFileChooser(Owner(owner), title, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", initialFolder, filters));
}

std::optional<std::string> GtkPickers::SaveFile(ports::OwnerWindow owner, const std::string& title,
                                                const std::string& initialFolder, const std::string& initialName,
                                                const std::vector<ports::FileFilter>& filters) {
  GtkWidget* d = NewFileChooser(Owner(owner), title, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", initialFolder, filters);
  // An empty name leaves the name field as the chooser sets it.
  if (!initialName.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), initialName.c_str());
  return RunChooser(d);
}

}  // namespace toolkit
