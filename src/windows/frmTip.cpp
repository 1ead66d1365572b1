#include "windows/frmTip.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "app/interface_texts.h"
#include "app/link_settings.h"
#include "app/product.h"
#include "windows/frmMain.h"

namespace windows {
namespace {

std::string T(int id) { return app::InterfaceText(id); }

}  // namespace

void FillTipRows(listcontrol::ListStore& list) {
  listcontrol::AddItemArgs header("0", "");
  header.Title = T(114);
  header.ModeStyle = listcontrol::ModeStyleHeader;
  header.Enable = false;
  header.BackColor = 0x80C0FF;  // red 255, green 192, blue 128
  header.ShowTextComment = true;
  list.AddItem(std::move(header));
  for (int id = 115; id <= 121; id += 2) {
    listcontrol::AddItemArgs row("0", T(id));
    row.TextComment = T(id + 1);
    row.ShowTextComment = true;
    list.AddItem(std::move(row));
  }
}

void WriteTipChoice(listcontrol::ListStore& mainList, bool checked) {
  mainList.SetListFromKey("DeverovuSaveNow", T(checked ? 104 : 105));
}

std::string TipLinkTarget(int index, const std::string& homePage, const std::string& mailAddress) {
  if (index == 0 || index == 1) return homePage;
  if (index == 2) return mailAddress.empty() ? std::string() : FeedbackMailLink(mailAddress, T(113));
  return "";
}

void ShowTipWindow(frmMain& owner) {
  GtkWidget* dlg = gtk_dialog_new();
  gtk_widget_set_name(dlg, "frmTip");
  gtk_window_set_title(GTK_WINDOW(dlg), T(108).c_str());
  gtk_window_set_transient_for(GTK_WINDOW(dlg), GTK_WINDOW(owner.Window()));
  gtk_window_set_modal(GTK_WINDOW(dlg), TRUE);
  gtk_window_set_position(GTK_WINDOW(dlg), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_resizable(GTK_WINDOW(dlg), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(dlg), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_widget_set_size_request(dlg, kTipWidth, kTipHeight);

  listcontrol::ListStore rows;
  FillTipRows(rows);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
  gtk_container_set_border_width(GTK_CONTAINER(area), 8);
  for (int32_t i = 0; i < rows.ListCount(); ++i) {
    const listcontrol::ListItem* r = rows.Row(i);
    GtkWidget* label = gtk_label_new(nullptr);
    gchar* markup = i == 0 ? g_markup_printf_escaped("<big><b>%s</b></big>", r->Title.c_str())
                           : g_markup_printf_escaped("<b>%s</b>\n%s", r->Text.c_str(), r->TextComment.c_str());
    gtk_label_set_markup(GTK_LABEL(label), markup);
    g_free(markup);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_margin_bottom(label, 6);
    gtk_box_pack_start(GTK_BOX(area), label, FALSE, FALSE, 0);
  }
  static std::string home, mail;
  home = app::MakerPage();
  mail = app::FeedbackMail();
  for (int i = 0; i < 3; ++i) {
    GtkWidget* b = gtk_button_new_with_label(T(110 + i).c_str());
    gtk_widget_set_name(b, ("Button2_" + std::to_string(i)).c_str());
    g_object_set_data(G_OBJECT(b), "index", GINT_TO_POINTER(i));
    g_signal_connect(b, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer window) {
                       const int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "index"));
                       const std::string target = TipLinkTarget(index, home, mail);
                       if (!target.empty())
                         gtk_show_uri_on_window(GTK_WINDOW(window), target.c_str(), GDK_CURRENT_TIME, nullptr);
                     }),
                     dlg);
    gtk_box_pack_start(GTK_BOX(area), b, FALSE, FALSE, 2);
  }
  GtkWidget* bottom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* check = gtk_check_button_new_with_label(T(109).c_str());
  gtk_widget_set_name(check, "Check1");
  gtk_box_pack_start(GTK_BOX(bottom), check, TRUE, TRUE, 0);
  GtkWidget* ok = gtk_button_new_with_label(T(101).c_str());
  gtk_widget_set_name(ok, "Button1");
  g_signal_connect_swapped(ok, "clicked", G_CALLBACK(+[](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_OK); }),
                           dlg);
  gtk_box_pack_end(GTK_BOX(bottom), ok, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(area), bottom, FALSE, FALSE, 4);
  gtk_widget_show_all(dlg);
  gtk_widget_set_can_default(ok, TRUE);
  gtk_widget_grab_default(ok);
  gtk_widget_grab_focus(ok);
  gtk_dialog_run(GTK_DIALOG(dlg));  // OK, the close box or Esc: the choice is written either way
  WriteTipChoice(owner.Form().Listbox1, gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)));
  gtk_widget_destroy(dlg);
}

}  // namespace windows
