/*
 * Builds the find bar's widgets and ties their signals to the web view's find controller. Typing
 * calls search, which searches afresh from the top. Enter, Shift+Enter and the buttons go through
 * step, which moves within the current search, or searches anew when the entry's text differs from
 * the controller's. Match counts arrive from the owner through show_found and show_not_found, and
 * both set the label and the entry's error style via show_result. Closing the bar ends the search
 * and hands focus back to the web view.
 */
#include "find_bar.hpp"

#include <string>

#include "gobject_ptr.hpp"

namespace shell::gtk {
namespace {

// Every search in the bar uses these same options.
constexpr guint32 FIND_OPTIONS =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// The button shows only an icon, so `name` serves as both its tooltip and its accessible name.
GtkWidget* icon_button(const char* icon, const char* name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, name);
  atk_object_set_name(gtk_widget_get_accessible(button), name);
  gtk_widget_set_can_focus(button, FALSE);  // the keyboard stays in the entry
  return button;
}

// Main, keypad and ISO Enter all count, so each keyboard's Enter key steps through matches.
bool is_enter(guint keyval) {
  return keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
}

}  // namespace

FindBar::FindBar(WebKitWebView* web_view) : web_view_(web_view) {
  GtkWidget* entry = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 30);
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Find in page");
  atk_object_set_name(gtk_widget_get_accessible(entry), "Find in page");
  GtkWidget* previous = icon_button("go-up-symbolic", "Previous match");
  GtkWidget* next = icon_button("go-down-symbolic", "Next match");
  GtkWidget* matches = gtk_label_new(nullptr);
  gtk_label_set_width_chars(GTK_LABEL(matches), 12);
  gtk_label_set_xalign(GTK_LABEL(matches), 0.0F);

  // The entry and its buttons as one linked group, as GTK's own find bars look.
  GtkWidget* linked = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(linked), GTK_STYLE_CLASS_LINKED);
  gtk_box_pack_start(GTK_BOX(linked), entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(linked), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(linked), next, FALSE, FALSE, 0);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_box_pack_start(GTK_BOX(row), linked, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), matches, FALSE, FALSE, 0);

  GtkWidget* bar = gtk_search_bar_new();
  gtk_container_add(GTK_CONTAINER(bar), row);
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar), GTK_ENTRY(entry));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar), TRUE);
  gtk_widget_show_all(row);
  gtk_widget_show(bar);  // a search bar stays shown and reveals its content when searching

  // g_object_ref_sink claims the bar's floating reference as our own. The children are already
  // held by their containers, so retain adds one more reference each.
  bar_ = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(bar)));
  entry_ = GObjectPtr<GtkWidget>::retain(entry);
  previous_ = GObjectPtr<GtkWidget>::retain(previous);
  next_ = GObjectPtr<GtkWidget>::retain(next);
  matches_ = GObjectPtr<GtkWidget>::retain(matches);

  // Every handler gets `this` as its data, which lets the destructor disconnect them all by data.
  g_signal_connect(entry, "search-changed", signal_callback(&on_search_changed), this);
  g_signal_connect(entry, "key-press-event", signal_callback(&on_entry_key_press), this);
  g_signal_connect(next, "clicked", signal_callback(&on_next_clicked), this);
  g_signal_connect(previous, "clicked", signal_callback(&on_previous_clicked), this);
  g_signal_connect(bar, "notify::search-mode-enabled", signal_callback(&on_search_mode_changed),
                   this);
}

FindBar::~FindBar() {
  // matches_ is skipped because no handler was connected to it. Disconnecting first means a signal
  // emitted after this object is gone cannot call into it.
  for (const GObjectPtr<GtkWidget>* widget : {&bar_, &entry_, &previous_, &next_}) {
    g_signal_handlers_disconnect_by_data(widget->get(), this);
  }
}

WebKitFindController* FindBar::controller() const {
  // After web_view_gone this yields nullptr, and every search path returns without doing anything.
  return web_view_ != nullptr ? webkit_web_view_get_find_controller(web_view_) : nullptr;
}

bool FindBar::is_open() const {
  return gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar_.get())) != FALSE;
}

void FindBar::open() {
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), TRUE);
  gtk_widget_grab_focus(entry_.get());  // selects the entry's text
}

void FindBar::next() {
  step(&webkit_find_controller_search_next);
}

void FindBar::previous() {
  step(&webkit_find_controller_search_previous);
}

// The bar is opened first so the entry is shown. An empty entry or a missing controller does
// nothing. If the controller last searched for "cat" and the entry now holds "dog", this searches
// for "dog" instead of stepping.
void FindBar::step(void (*to_match)(WebKitFindController*)) {
  if (!is_open()) {
    open();
  }
  WebKitFindController* find = controller();
  const gchar* text = gtk_entry_get_text(GTK_ENTRY(entry_.get()));
  if (find == nullptr || *text == '\0') {
    return;
  }
  if (g_strcmp0(webkit_find_controller_get_search_text(find), text) != 0) {
    search();  // the entry changed since the last search: that search finds the first match
  } else {
    to_match(find);
  }
}

// Searches for the entry's text from the top: highlights every match and scrolls to the first.
void FindBar::search() {
  WebKitFindController* find = controller();
  if (find == nullptr) {
    return;
  }
  const gchar* text = gtk_entry_get_text(GTK_ENTRY(entry_.get()));
  if (*text == '\0') {
    // Emptying the entry removes the highlight and clears the count, without the error style.
    webkit_find_controller_search_finish(find);
    show_result("", true);
    return;
  }
  // G_MAXUINT as the match limit means the count is never capped. It comes back to the owner, who
  // passes it to show_found.
  webkit_find_controller_search(find, text, FIND_OPTIONS, G_MAXUINT);
}

void FindBar::show_result(const char* text, bool found) {
  gtk_label_set_text(GTK_LABEL(matches_.get()), text);
  GtkStyleContext* style = gtk_widget_get_style_context(entry_.get());
  if (found) {
    gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
  } else {
    gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
  }
}

void FindBar::on_search_changed(GtkSearchEntry* /*entry*/, gpointer self) {
  static_cast<FindBar*>(self)->search();
}

gboolean FindBar::on_entry_key_press(GtkWidget* /*entry*/, GdkEventKey* event, gpointer self) {
  // Other keys return FALSE so the entry still handles typing and Escape; TRUE keeps Enter from
  // reaching the entry itself.
  if (!is_enter(event->keyval)) {
    return FALSE;
  }
  auto* bar = static_cast<FindBar*>(self);
  if ((event->state & GDK_SHIFT_MASK) != 0U) {
    bar->previous();
  } else {
    bar->next();
  }
  return TRUE;
}

void FindBar::on_next_clicked(GtkButton* /*button*/, gpointer self) {
  static_cast<FindBar*>(self)->next();
}

void FindBar::on_previous_clicked(GtkButton* /*button*/, gpointer self) {
  static_cast<FindBar*>(self)->previous();
}

// However the bar closes (Escape in the entry, its close button), the highlight goes and the
// keyboard returns to the page.
void FindBar::on_search_mode_changed(GObject* /*bar*/, GParamSpec* /*property*/, gpointer self) {
  auto* bar = static_cast<FindBar*>(self);
  // The property also changes when the bar opens; only closing needs any work.
  if (bar->is_open()) {
    return;
  }
  if (WebKitFindController* find = bar->controller()) {
    webkit_find_controller_search_finish(find);
  }
  bar->show_result("", true);
  // Focus can only go back while the web view still exists.
  if (bar->web_view_ != nullptr) {
    gtk_widget_grab_focus(GTK_WIDGET(bar->web_view_));
  }
}

void FindBar::show_found(guint match_count) {
  // One match reads "1 match", and 3 reads "3 matches".
  const std::string text =
      match_count == 1 ? std::string("1 match") : std::to_string(match_count) + " matches";
  show_result(text.c_str(), true);
}

void FindBar::show_not_found() {
  show_result("No matches", false);
}

}  // namespace shell::gtk
