/*
 * Builds a hidden warning bar, packed at the start of a window's column, that asks whether to wait
 * for or reload a page that stopped answering. show(), hide() and shown() toggle and read its
 * visibility, and on_response turns each button into a HangAnswer for the stored callback.
 */
#include "hang_bar.hpp"

#include <utility>

namespace shell::gtk {
namespace {

// Positive ids, apart from GTK's negative built-in response ids, so on_response tells the two
// buttons from any other response.
constexpr int WAIT_RESPONSE = 1;
constexpr int RELOAD_RESPONSE = 2;

}  // namespace

HangBar::HangBar(GtkBox* column, const std::string& product_name,
                 std::function<void(HangAnswer)> answered)
    : answered_(std::move(answered)) {
  GtkWidget* bar = gtk_info_bar_new();
  bar_ = GObjectPtr<GtkWidget>::retain(bar);
  GtkInfoBar* info_bar = GTK_INFO_BAR(bar);
  gtk_info_bar_set_message_type(info_bar, GTK_MESSAGE_WARNING);
  gtk_info_bar_add_button(info_bar, "Wait", WAIT_RESPONSE);
  gtk_info_bar_add_button(info_bar, "Reload", RELOAD_RESPONSE);
  const std::string text =
      "This page in " + product_name + " is not responding. You can wait for it, or reload it.";
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(info_bar)), label);
  gtk_widget_show(label);
  // Shown only while the page hangs, whatever shows the window.
  gtk_widget_set_no_show_all(bar, TRUE);
  gtk_box_pack_start(column, bar, FALSE, FALSE, 0);
  g_signal_connect(bar, "response", signal_callback(&on_response), this);
}

HangBar::~HangBar() {
  // Disconnected first: the column keeps the widget alive, so a later response would otherwise
  // reach a destroyed object.
  g_signal_handlers_disconnect_by_data(bar_.get(), this);
}

void HangBar::show() {
  gtk_widget_show(bar_.get());
}

void HangBar::hide() {
  gtk_widget_hide(bar_.get());
}

bool HangBar::shown() const {
  return gtk_widget_get_visible(bar_.get()) != FALSE;
}

void HangBar::on_response(GtkInfoBar* /*bar*/, gint response, gpointer self) {
  auto* bar = static_cast<HangBar*>(self);
  // Any other response id calls nothing.
  if (response == WAIT_RESPONSE) {
    bar->answered_(HangAnswer::wait);
  } else if (response == RELOAD_RESPONSE) {
    bar->answered_(HangAnswer::reload);
  }
}

}  // namespace shell::gtk
