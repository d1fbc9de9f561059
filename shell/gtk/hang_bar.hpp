// The hung-page bar of one window: when the page has stopped answering, a bar above it says so and
// offers "Wait" and "Reload". The window's life decides when it shows and what an answer does;
// the bar only shows, hides and reports the user's answer.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "gobject_ptr.hpp"
#include "window_life.hpp"

namespace shell::gtk {

class HangBar {
 public:
  /// Packs the (hidden) bar at the start of `column`; the question names `product_name`.
  /// `answered` gets the user's answer.
  HangBar(GtkBox* column, const std::string& product_name,
          std::function<void(HangAnswer)> answered);
  ~HangBar();
  HangBar(const HangBar&) = delete;
  HangBar& operator=(const HangBar&) = delete;

  void show();
  void hide();
  bool shown() const;

 private:
  static void on_response(GtkInfoBar* bar, gint response, gpointer self);

  GObjectPtr<GtkWidget> bar_;
  std::function<void(HangAnswer)> answered_;
};

}  // namespace shell::gtk
