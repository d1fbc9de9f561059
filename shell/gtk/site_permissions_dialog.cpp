/*
 * Builds a modal dialog that lists the permission answers a store holds at the moment it opens,
 * one row per answer with its origin, the permission's title, "Allowed" or "Blocked", and a
 * "Forget" button. Each button's handler carries a heap ForgetRow with a shared owner of the
 * store, the answer and the row. Clicking it asks the store to forget that answer and then
 * destroys the row, which in turn frees the ForgetRow. The list is not rebuilt, so answers given
 * while the dialog is open do not appear, and any response destroys the dialog.
 */
#include "site_permissions_dialog.hpp"

#include <string>
#include <utility>
#include <vector>

#include "gobject_ptr.hpp"
#include "permission_text.hpp"

namespace shell::gtk {
namespace {

constexpr const char* TITLE = "Site permissions";
constexpr const char* NOTHING_ANSWERED = "No site has asked for a permission yet.";
// WebKit gives a document some answers for its life (a location answer, the notification answers
// a web process starts with).
constexpr const char* OPEN_PAGES_NOTE =
    "A page that is open may keep an answer you forget here until it is loaded again.";
// Serves as the dialog's border, the gap between a row's cells and the note's top margin; half of
// it (6) is each row's border.
constexpr int SPACING = 12;

/// What a row's "Forget" button needs.
struct ForgetRow {
  // Shared ownership keeps the store alive for as long as any row's handler exists, even if the
  // caller drops its own reference.
  std::shared_ptr<PermissionStore> store;
  // Held by value, so Forget removes exactly the answer that was shown.
  PermissionAnswer answer;
  GtkWidget* row;  // owned by the list
};

// Passed as the destroy notify to g_signal_connect_data: GLib calls it when the handler goes away
// with its button, and it frees the ForgetRow made in answer_row.
void delete_forget_row(gpointer data, GClosure* /*closure*/) {
  delete static_cast<ForgetRow*>(data);
}

void on_forget(GtkButton* /*button*/, gpointer data) {
  const auto* forget = static_cast<ForgetRow*>(data);
  // A save problem is only reported; the row is removed either way.
  if (const auto problem = forget->store->forget(forget->answer)) {
    g_printerr(
        "vantrel-desktop: the answer is forgotten until the program ends, as the change "
        "could not be saved: %s\n",
        problem->c_str());
  }
  // Destroying the row destroys the button, and `data` with its handler.
  gtk_widget_destroy(forget->row);
}

// A left-aligned label that asks for `width_chars` characters. It is ellipsized in the middle, so
// a long origin keeps both its scheme and its end.
GtkWidget* cell(const std::string& text, int width_chars) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_label_set_width_chars(GTK_LABEL(label), width_chars);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  return label;
}

/// One answer's row; its "Forget" button is returned through `forget_button`.
GtkWidget* answer_row(const std::shared_ptr<PermissionStore>& store, const PermissionAnswer& answer,
                      GtkWidget** forget_button) {
  GtkWidget* row = gtk_list_box_row_new();
  // With the row neither activatable nor focusable, keyboard focus moves only between the "Forget"
  // buttons.
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
  gtk_widget_set_can_focus(row, FALSE);
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, SPACING);
  gtk_container_set_border_width(GTK_CONTAINER(line), SPACING / 2);
  // Only the origin column expands and takes the spare width; the other cells keep their requested
  // widths.
  gtk_box_pack_start(GTK_BOX(line), cell(answer.origin, 32), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(line), cell(permission_title(answer.kind, answer.subject), 24), FALSE,
                     FALSE, 0);
  gtk_box_pack_start(GTK_BOX(line), cell(answer.granted ? "Allowed" : "Blocked", 8), FALSE, FALSE,
                     0);
  GtkWidget* button = gtk_button_new_with_label("Forget");
  // The closure owns the new ForgetRow from here on, and delete_forget_row releases it.
  g_signal_connect_data(button, "clicked", signal_callback(&on_forget),
                        new ForgetRow{store, answer, row}, &delete_forget_row, GConnectFlags{});
  gtk_box_pack_end(GTK_BOX(line), button, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(row), line);
  *forget_button = button;
  return row;
}

// Every response is handled alike, the "Close" button and Escape included, and destroys the
// dialog.
void on_response(GtkDialog* dialog, gint /*response*/, gpointer /*unused*/) {
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void show_site_permissions(GtkWindow* parent, std::shared_ptr<PermissionStore> store) {
  // DESTROY_WITH_PARENT removes the dialog when `parent` is destroyed while it is still open.
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      TITLE, parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      "_Close", GTK_RESPONSE_CLOSE, nullptr);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 720, 360);
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(content), SPACING);

  GtkWidget* first_forget = nullptr;
  // A copy taken once; the rows do not follow later changes to the store.
  const std::vector<PermissionAnswer> answers = store->answers();
  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
  // Shown by the list box whenever it has no rows, whether the store was empty or every row was
  // forgotten.
  gtk_list_box_set_placeholder(GTK_LIST_BOX(list), gtk_label_new(NOTHING_ANSWERED));
  for (const PermissionAnswer& answer : answers) {
    GtkWidget* forget = nullptr;
    gtk_container_add(GTK_CONTAINER(list), answer_row(store, answer, &forget));
    if (first_forget == nullptr) {
      first_forget = forget;
    }
  }
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  // There is no horizontal scrolling; long cells are ellipsized instead.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scrolled), list);
  gtk_box_pack_start(GTK_BOX(content), scrolled, TRUE, TRUE, 0);
  GtkWidget* note = gtk_label_new(OPEN_PAGES_NOTE);
  gtk_label_set_xalign(GTK_LABEL(note), 0.0F);
  gtk_label_set_line_wrap(GTK_LABEL(note), TRUE);
  gtk_widget_set_margin_top(note, SPACING);
  gtk_box_pack_start(GTK_BOX(content), note, FALSE, FALSE, 0);

  g_signal_connect(dialog, "response", signal_callback(&on_response), nullptr);
  gtk_widget_show_all(dialog);
  // The keyboard starts on the first answer's "Forget"; Escape closes.
  if (first_forget != nullptr) {
    // Done after show_all, once the button is visible; with no answers, focus is left to GTK.
    gtk_widget_grab_focus(first_forget);
  }
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace shell::gtk
