/*
 * Builds and runs the first-run notes window as a modal GTK dialog over the main window.
 * FillTipRows, WriteTipChoice and TipLinkTarget hold the plain rules. ShowTipWindow lays out the
 * TipForm's control models from the twip design and runs the form's Load. It then runs a private
 * main loop until OK, Esc, the close box or the window's destruction asks it to stop. Afterwards
 * the form's Unload writes the check box's choice into the owner's settings list, and the dialog
 * is destroyed unless it has already gone. The signal handlers hold the addresses of stack
 * structs, which live until the function returns.
 */
#include "windows/frmTip.h"

#include <gtk/gtk.h>

#include "app/interface_texts.h"
#include "app/link_settings.h"
#include "windows/frmMain.h"

namespace windows {
namespace {

std::string T(int id) { return app::InterfaceText(id); }

}  // namespace

// The header row is disabled, so it takes no input; its comment text is shown like the notes'
// comments.
void FillTipRows(listcontrol::ListStore& list) {
  listcontrol::AddItemArgs header{.ListKey = "0"};
  header.Title = T(114);
  header.ModeStyle = listcontrol::ModeStyleHeader;
  header.Enable = false;
  header.BackColor = 0x80C0FF;  // red 255, green 192, blue 128
  header.ShowTextComment = true;
  list.AddItem(std::move(header));
  // Runs for ids 115, 117, 119 and 121, making four notes; each uses the next even id (116 to 122)
  // as its comment.
  for (int id = 115; id <= 121; id += 2) {
    listcontrol::AddItemArgs row{.ListKey = "0", .Text = T(id)};
    row.TextComment = T(id + 1);
    row.ShowTextComment = true;
    list.AddItem(std::move(row));
  }
}

void WriteTipChoice(listcontrol::ListStore& mainList, bool checked) {
  mainList.SetListFromKey("DeverovuSaveNow", T(checked ? 104 : 105));
}

std::string TipLinkTarget(int index, const std::string& homePage, const std::string& mailAddress) {
  // Indexes 0 and 1 both give the maker's page. Index 2 gives the mail link only when an address
  // is set. Any other index, negatives included, gives "".
  if (index == 0 || index == 1) return homePage;
  if (index == 2) return mailAddress.empty() ? std::string() : FeedbackMailLink(mailAddress, T(113));
  return "";
}

void ShowTipWindow(frmMain& owner, TipForm& form) {
  GtkWidget* dlg = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(dlg, "frmTip");
  gtk_window_set_transient_for(GTK_WINDOW(dlg), GTK_WINDOW(owner.Window()));
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dlg), TRUE);
  gtk_window_set_modal(GTK_WINDOW(dlg), TRUE);
  gtk_window_set_position(GTK_WINDOW(dlg), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_resizable(GTK_WINDOW(dlg), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(dlg), GDK_WINDOW_TYPE_HINT_DIALOG);
  GtkWidget* client = gtk_fixed_new();
  // At 15 twips to a pixel, the 8745 x 6240 client becomes 583 x 416 pixels, the same as kTipWidth
  // and kTipHeight.
  const PixelRect area = ToPixels(kTipClient);
  gtk_widget_set_size_request(client, area.Width, area.Height);
  gtk_container_add(GTK_CONTAINER(dlg), client);

  // The notes list with the three link buttons inside it.
  const PixelRect listRect = ToPixels(kTipListbox1);
  listcontrol::ListboxView listView(form.Listbox1, listRect.Width, listRect.Height);
  gtk_widget_set_name(listView.Widget(), "Listbox1");
  gtk_fixed_put(GTK_FIXED(client), listView.Widget(), listRect.Left, listRect.Top);
  std::vector<std::unique_ptr<controls::ButtonView>> links;
  for (int i = 0; i < 3; ++i) {
    const PixelRect r = ToPixels(kTipButton2[static_cast<size_t>(i)]);
    // The button design rectangles are in the list's own coordinates. So the model takes the
    // list's surface as its container, and the widget goes inside the list widget at the same
    // offset.
    form.Button2[static_cast<size_t>(i)].SetContainer(&form.Listbox1.Surface(), r.Left, r.Top);
    links.push_back(std::make_unique<controls::ButtonView>(form.Button2[static_cast<size_t>(i)], r.Width, r.Height));
    gtk_widget_set_name(links.back()->Widget(), ("Button2_" + std::to_string(i)).c_str());
    gtk_fixed_put(GTK_FIXED(listView.Widget()), links.back()->Widget(), r.Left, r.Top);
  }
  const PixelRect checkRect = ToPixels(kTipCheck1);
  GtkWidget* check = gtk_check_button_new_with_label("");
  gtk_widget_set_name(check, "Check1");
  gtk_widget_set_size_request(check, checkRect.Width, checkRect.Height);
  gtk_fixed_put(GTK_FIXED(client), check, checkRect.Left, checkRect.Top);
  const PixelRect okRect = ToPixels(kTipButton1);
  controls::ButtonView okView(form.Button1, okRect.Width, okRect.Height);
  gtk_widget_set_name(okView.Widget(), "Button1");
  gtk_fixed_put(GTK_FIXED(client), okView.Widget(), okRect.Left, okRect.Top);

  // Load runs once the widgets exist and before Caption and Check1Caption are read into the title
  // and the check box label, because it fills them.
  form.Load();
  gtk_window_set_title(GTK_WINDOW(dlg), form.Caption.c_str());
  GtkWidget* checkLabel = gtk_bin_get_child(GTK_BIN(check));
  gtk_label_set_text(GTK_LABEL(checkLabel), form.Check1Caption.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(checkLabel), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(checkLabel), 1);  // the design width, not the text's, sizes the box
  // The handler only copies the box's state into Check1Value; nothing reaches the settings until
  // Unload after the loop.
  g_signal_connect(check, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer f) {
                     static_cast<TipForm*>(f)->Check1Value = gtk_toggle_button_get_active(b);
                   }),
                   &form);

  // The window closes by OK, its close box, Esc, or with its owner. Events
  // already run while it is shown (the list paints itself as it maps): a
  // close that comes then ends the window before its loop would run, where
  // quitting the loop alone would be lost and leave the window open.
  struct Ending {
    GMainLoop* loop;
    bool asked = false;
    // `asked` records a close even when it comes before the loop runs, so the loop is then never
    // started.
    void Ask() {
      asked = true;
      g_main_loop_quit(loop);
    }
  } ending{g_main_loop_new(nullptr, FALSE)};
  bool destroyed = false;
  // OK first marks the form's close request, then ends the loop.
  form.Button1.Click = [&] {
    form.Button1_Click();
    ending.Ask();
  };
  // Returning TRUE stops GTK's default destroy. The loop ends, and the teardown after it destroys
  // the window.
  g_signal_connect(dlg, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer e) -> gboolean {
                     static_cast<Ending*>(e)->Ask();
                     return TRUE;
                   }),
                   &ending);
  // Esc is the close box; Enter is OK unless a link button has the focus.
  struct Keys {
    Ending* ending;
    std::vector<GtkWidget*> links;
    controls::ctlButton* ok;
  } keys{&ending, {}, &form.Button1};
  for (auto& view : links) keys.links.push_back(view->Area());
  g_signal_connect(dlg, "key-press-event", G_CALLBACK(+[](GtkWidget* w, GdkEventKey* e, gpointer k) -> gboolean {
                     auto* state = static_cast<Keys*>(k);
                     if (e->keyval == GDK_KEY_Escape) {
                       state->ending->Ask();
                       return TRUE;
                     }
                     // Other keys return FALSE and go on to the focused widget. Enter on a focused
                     // link button returns FALSE too, so that button handles it.
                     if (e->keyval != GDK_KEY_Return && e->keyval != GDK_KEY_KP_Enter) return FALSE;
                     GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(w));
                     for (GtkWidget* link : state->links)
                       if (focus == link) return FALSE;
                     // Enter runs the same Click the OK button runs, and only when one is set.
                     if (state->ok->Click) state->ok->Click();
                     return TRUE;
                   }),
                   &keys);
  struct Gone {
    bool* destroyed;
    Ending* ending;
  } gone{&destroyed, &ending};
  // A destroy (for example with the owner, through destroy-with-parent) sets `destroyed`, so the
  // window is not destroyed a second time below; it also ends the loop.
  g_signal_connect(dlg, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer g) {
                     auto* d = static_cast<Gone*>(g);
                     *d->destroyed = true;
                     d->ending->Ask();
                   }),
                   &gone);
  {
    // The check box in the window's font.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "* { font-family: \"Trebuchet MS\"; font-size: 8.25pt; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(checkLabel), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }
  // Both settings are read once. Each link click gets its target through Button2_Click, and an
  // empty target opens nothing.
  const std::string home = app::MakerPage(), mail = app::FeedbackMail();
  for (int i = 0; i < 3; ++i) {
    form.Button2[static_cast<size_t>(i)].Click = [&form, &home, &mail, dlg, i] {
      const std::string target = form.Button2_Click(i, home, mail);
      if (!target.empty()) gtk_show_uri_on_window(GTK_WINDOW(dlg), target.c_str(), GDK_CURRENT_TIME, nullptr);
    };
  }

  toolkit::FormAdapter adapter(GTK_WINDOW(dlg));
  for (auto& view : links) adapter.Add(view.get());
  adapter.Add(&okView);
  form.Button1.SetAmbientDisplayAsDefault(true);
  // A fixed dialog: its frame offers moving and closing only.
  gtk_widget_realize(dlg);
  GdkWindow* frame = gtk_widget_get_window(dlg);
  gdk_window_set_functions(frame, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
  gdk_window_set_decorations(frame, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
  gtk_widget_show_all(dlg);
  gtk_widget_grab_focus(okView.Area());
  // A quit issued before g_main_loop_run starts would be lost, so a close that came during
  // show_all skips the run.
  if (!ending.asked) g_main_loop_run(ending.loop);
  g_main_loop_unref(ending.loop);
  // Runs on every way out, destruction with the owner included, so the choice is always written.
  form.Unload(owner.Form().Listbox1);
  // The window leaves the screen before the start goes on to write the
  // settings and compose, as every dialog over the main window does.
  if (!destroyed) {
    // Disconnecting first stops the destroy handler from calling Ask on the loop already released
    // above.
    g_signal_handlers_disconnect_by_data(dlg, &gone);
    toolkit::DestroyDialog(dlg);
  }
}

}  // namespace windows
