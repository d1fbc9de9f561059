// The print dialog of one window: GTK's print dialog, opened without a nested main loop and owned
// by the window, so that a close request still reaches the window while it is open (the dialog
// WebKit runs itself blocks the window's close in a modal loop) and the dialog goes with the
// window. One dialog at a time.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gobject_ptr.hpp"

namespace shell::gtk {

class PrintDialog {
 public:
  explicit PrintDialog(GtkWindow* parent) : parent_(parent) {}
  /// Closes a dialog still open: nothing is printed.
  ~PrintDialog();
  PrintDialog(const PrintDialog&) = delete;
  PrintDialog& operator=(const PrintDialog&) = delete;

  /// Opens the dialog to print `operation`; false when a dialog is open already.
  bool open(WebKitPrintOperation* operation);
  bool is_open() const { return dialog_ != nullptr; }

 private:
  static void on_response(GtkDialog* dialog, gint response, gpointer self);
  static void on_destroyed(GtkWidget* dialog, gpointer self);
  void close();

  GtkWindow* parent_;            // the window, which outlives this
  GtkWidget* dialog_ = nullptr;  // a toplevel, owned by GTK; nullptr once destroyed
  GObjectPtr<WebKitPrintOperation> operation_;
};

}  // namespace shell::gtk
