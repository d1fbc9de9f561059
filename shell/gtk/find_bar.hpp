// The find bar of the main window (Ctrl+F): a GtkSearchBar holding a search entry, "previous" and
// "next" buttons and the number of matches, driving the web view's WebKitFindController.
//
// Typing searches the page (case-insensitive, wrapping around at the end) and highlights every
// match; Enter or "next" moves to the next match, Shift+Enter or "previous" to the one before.
// Escape in the entry, or the bar's close button, closes the bar, clears the highlight and gives
// the keyboard back to the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gobject_ptr.hpp"

namespace shell::gtk {

class FindBar {
 public:
  /// Creates the bar, hidden, for `web_view`. The caller packs widget() into its window and
  /// reports the web view's find controller's results and the web view's end.
  explicit FindBar(WebKitWebView* web_view);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  /// The bar, to be packed into the window; owned by the container it is packed into.
  GtkWidget* widget() const { return bar_.get(); }

  /// Shows the bar and puts the keyboard in its entry with the text selected, so that typing
  /// replaces it and Enter looks for it again.
  void open();
  /// Moves to the next or the previous match of the entry's text; opens the bar first when it is
  /// closed.
  void next();
  void previous();
  bool is_open() const;

  /// The find controller found `match_count` matches, or none.
  void show_found(guint match_count);
  void show_not_found();
  /// The web view is gone: nothing is searched any more.
  void web_view_gone() { web_view_ = nullptr; }

 private:
  /// Moves to the next or previous match with `to_match`, or searches anew for a changed text.
  void step(void (*to_match)(WebKitFindController*));
  static void on_search_changed(GtkSearchEntry* entry, gpointer self);
  static gboolean on_entry_key_press(GtkWidget* entry, GdkEventKey* event, gpointer self);
  static void on_next_clicked(GtkButton* button, gpointer self);
  static void on_previous_clicked(GtkButton* button, gpointer self);
  static void on_search_mode_changed(GObject* bar, GParamSpec* property, gpointer self);

  WebKitFindController* controller() const;
  void search();
  void show_result(const char* text, bool found);

  WebKitWebView* web_view_;  // the window's; nullptr once it is gone
  // Our own references, so that the widgets outlive the window's destruction until we are gone.
  GObjectPtr<GtkWidget> bar_;       // the GtkSearchBar
  GObjectPtr<GtkWidget> entry_;     // its GtkSearchEntry
  GObjectPtr<GtkWidget> previous_;  // the "previous match" button
  GObjectPtr<GtkWidget> next_;      // the "next match" button
  GObjectPtr<GtkWidget> matches_;   // GtkLabel: how many matches there are
};

}  // namespace shell::gtk
