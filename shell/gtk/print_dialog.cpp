/*
 * Shows GTK's print dialog for one WebKit print operation at a time. When the user confirms, it
 * hands the chosen settings, printer and page setup back to the operation and starts printing.
 * open retains the operation and creates the dialog, and on_response applies the choice and then
 * closes. close and on_destroyed both clear dialog_ and operation_, so whichever runs first leaves
 * the object ready for the next open.
 */
#include "print_dialog.hpp"

#include <gtk/gtkunixprint.h>

#include <utility>

namespace shell::gtk {

// Destroys a dialog still open, so that its signals cannot reach this object after it is gone.
PrintDialog::~PrintDialog() {
  close();
}

bool PrintDialog::open(WebKitPrintOperation* operation) {
  // Only one dialog at a time: a print request while one is open is refused with false.
  if (dialog_ != nullptr) {
    return false;
  }
  // Retained so that the operation is still there when the response comes.
  operation_ = GObjectPtr<WebKitPrintOperation>::retain(operation);
  dialog_ = gtk_print_unix_dialog_new(nullptr, parent_);
  auto* dialog = GTK_PRINT_UNIX_DIALOG(dialog_);
  // The dialog offers PDF output, copies, collation and reverse order, declared as handled by the
  // application rather than by the printer.
  gtk_print_unix_dialog_set_manual_capabilities(
      dialog, static_cast<GtkPrintCapabilities>(
                  GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_COPIES |
                  GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE));
  if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation)) {
    gtk_print_unix_dialog_set_settings(dialog, settings);
  }
  if (GtkPageSetup* page_setup = webkit_print_operation_get_page_setup(operation)) {
    gtk_print_unix_dialog_set_page_setup(dialog, page_setup);
  }
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_), TRUE);
  g_signal_connect(dialog_, "response", signal_callback(&on_response), this);
  // The window's destruction takes the dialog with it, before this goes.
  g_signal_connect(dialog_, "destroy", signal_callback(&on_destroyed), this);
  gtk_widget_show(dialog_);
  gtk_window_present(GTK_WINDOW(dialog_));
  return true;
}

void PrintDialog::on_response(GtkDialog* dialog, gint response, gpointer self) {
  auto* print = static_cast<PrintDialog*>(self);
  if (response == GTK_RESPONSE_OK) {
    auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
    // Adopted because gtk_print_unix_dialog_get_settings returns a new object that the caller
    // owns.
    auto settings =
        GObjectPtr<GtkPrintSettings>::adopt(gtk_print_unix_dialog_get_settings(unix_dialog));
    // The chosen printer's name is written into the settings so that WebKit prints to that
    // printer.
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix_dialog)) {
      gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
    }
    webkit_print_operation_set_print_settings(print->operation_.get(), settings.get());
    webkit_print_operation_set_page_setup(print->operation_.get(),
                                          gtk_print_unix_dialog_get_page_setup(unix_dialog));
    webkit_print_operation_print(print->operation_.get());
  }
  // Closes on every response, cancel included, so an unconfirmed operation is dropped without
  // printing.
  print->close();
}

void PrintDialog::on_destroyed(GtkWidget* /*dialog*/, gpointer self) {
  auto* print = static_cast<PrintDialog*>(self);
  // Destroyed by GTK, for example with its parent window, rather than by close: clearing the
  // pointers keeps close and the next open from touching a dead widget.
  print->dialog_ = nullptr;
  print->operation_ = {};
}

void PrintDialog::close() {
  if (dialog_ == nullptr) {
    return;
  }
  // Disconnected first so that the destroy below does not run on_destroyed; the fields are cleared
  // here instead.
  g_signal_handlers_disconnect_by_data(dialog_, this);
  gtk_widget_destroy(std::exchange(dialog_, nullptr));
  operation_ = {};
}

}  // namespace shell::gtk
