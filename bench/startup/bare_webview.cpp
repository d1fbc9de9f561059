// The floor for the start-up benchmark: the least a GTK + WebKitGTK program must do to show one
// https page, so that run_startup_bench.py can compare vantrel-desktop against it.
//
//     bare_webview URL CERT [--sandbox]
//
// One 1280 x 820 window holding one web view on the default web context, which trusts the PEM
// certificate CERT for 127.0.0.1 only (as the application's test builds do for their local
// server). Nothing else: no settings, profile, scripts, icon or signal handlers beyond quitting
// when the window closes. With --sandbox its web process runs in WebKit's bubblewrap sandbox, as
// the application's do: the floor for a sandboxed program.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool sandbox = argc == 4 && std::strcmp(argv[3], "--sandbox") == 0;
  if (argc != 3 && !sandbox) {
    std::fprintf(stderr, "usage: bare_webview URL CERT [--sandbox]\n");
    return 2;
  }
  const char* url = argv[1];
  const char* certificate_file = argv[2];
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    std::fprintf(stderr, "bare_webview: GTK could not be initialised (no display?)\n");
    return 1;
  }

  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(certificate_file, &error);
  if (certificate == nullptr) {
    std::fprintf(stderr, "bare_webview: %s: %s\n", certificate_file, error->message);
    g_error_free(error);
    return 1;
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_sandbox_enabled(context, sandbox ? TRUE : FALSE);
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, "127.0.0.1");
  g_object_unref(certificate);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  GtkWidget* web_view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), web_view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), url);
  gtk_main();
  return 0;
}
