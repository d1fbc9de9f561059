#include "main_window.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string_view>
#include <utility>
#include <vector>

namespace shell::gtk {
namespace {

// The name of the script message handler that transport_webkit.js posts to.
constexpr const char* BRIDGE_HANDLER = "vantrel";

std::string uri_of(WebKitWebView* web_view) {
  const gchar* uri = webkit_web_view_get_uri(web_view);
  return uri != nullptr ? uri : "";
}

GObjectPtr<WebKitSettings> create_settings(const WindowConfig& config) {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), !config.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings.get(), config.devtools.value_or(false));
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  if (config.user_agent) {
    webkit_settings_set_user_agent(settings.get(), config.user_agent->c_str());
  }
  return settings;
}

GObjectPtr<WebKitUserContentManager> create_content_manager(
    const std::vector<std::string>& page_scripts) {
  auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(),
                                                                         BRIDGE_HANDLER, nullptr);
  for (const std::string& source : page_scripts) {
    const GLibPtr<WebKitUserScript, &webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager.get(), script.get());
  }
  return manager;
}

// An about: URL other than about:srcdoc: navigating to it loads nothing from anywhere.
bool loads_no_resource(const gchar* target) {
  if (target == nullptr) {
    return false;
  }
  const std::string_view uri(target);
  return uri.size() >= 6 && g_ascii_strncasecmp(target, "about:", 6) == 0 &&
         uri.substr(6, 6) != "srcdoc";
}

void set_icon(GtkWindow* window, const RgbaImage& icon) {
  const auto width = static_cast<int>(icon.width);
  const auto height = static_cast<int>(icon.height);
  const GLibPtr<GBytes, &g_bytes_unref> bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4));
  gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace

MainWindow::MainWindow(std::shared_ptr<App> app, std::string label)
    : app_(std::move(app)), label_(std::move(label)) {}

std::unique_ptr<MainWindow> MainWindow::create(std::shared_ptr<App> app, WindowPlan plan,
                                               WebKitWebContext* context) {
  const WindowConfig& config = plan.window;
  std::unique_ptr<MainWindow> self(new MainWindow(app, config.label));

  self->content_manager_ = create_content_manager(plan.page_scripts);
  const auto settings = create_settings(config);
  auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  self->web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                 "settings", settings.get(), "user-content-manager",
                                                 self->content_manager_.get(), "website-policies",
                                                 policies.get(), nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  self->window_ = window;
  GtkWindow* gtk_window = GTK_WINDOW(window);
  gtk_window_set_title(gtk_window, config.title.c_str());
  gtk_window_set_default_size(gtk_window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  if (config.min_width || config.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(config.min_width.value_or(0));
    hints.min_height = static_cast<int>(config.min_height.value_or(0));
    gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (config.center) {
    gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  }
  gtk_window_set_resizable(gtk_window, config.resizable);
  gtk_window_set_decorated(gtk_window, config.decorations);
  gtk_window_set_skip_taskbar_hint(gtk_window, config.skip_taskbar);
  gtk_window_set_keep_above(gtk_window, config.always_on_top);
  gtk_window_set_keep_below(gtk_window, config.always_on_bottom);
  if (const auto& icon = app->config().default_window_icon) {
    set_icon(gtk_window, *icon);
  }
  // The web view fills the window; bars the window shows at times sit above it in the column.
  self->column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(self->column_), GTK_WIDGET(self->web_view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), self->column_);

  // All of the wiring, in one place. `self` outlives every connection: the destructor
  // disconnects what is still alive.
  MainWindow* raw = self.get();
  g_signal_connect(self->web_view_, "decide-policy", signal_callback(&on_decide_policy), raw);
  g_signal_connect(self->web_view_, "create", signal_callback(&on_create), raw);
  g_signal_connect(self->web_view_, "load-changed", signal_callback(&on_load_changed), raw);
  g_signal_connect(self->web_view_, "resource-load-started",
                   signal_callback(&on_resource_load_started), raw);
  g_signal_connect(self->web_view_, "load-failed", signal_callback(&on_load_failed), raw);
  g_signal_connect(self->web_view_, "close", signal_callback(&on_close), raw);
  g_signal_connect(self->web_view_, "destroy", signal_callback(&on_web_view_destroyed), raw);
  g_signal_connect(self->content_manager_.get(), "script-message-with-reply-received::vantrel",
                   signal_callback(&on_script_message), raw);
  // Closing the window ends the event loop; the run operation then ends the process.
  g_signal_connect(window, "destroy", signal_callback(&gtk_main_quit), nullptr);

  if (config.visible) {
    gtk_widget_show_all(window);
    if (config.focus) {
      gtk_window_present(gtk_window);
    }
  }
  webkit_web_view_load_uri(self->web_view_, plan.start_url.c_str());
  return self;
}

// Asks the shell about the target of a main-frame navigation; a refused one is stopped before
// anything of it is committed, and remembered so that its cancellation is not shown as an error.
void MainWindow::decide_main_frame_target(WebKitWebView* web_view, std::string target) {
  if (app_->decide_navigation(label_, target) == NavigationDecision::refuse) {
    refused_uri_ = std::move(target);
    webkit_web_view_stop_loading(web_view);
  }
}

MainWindow::~MainWindow() {
  g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
  if (web_view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(web_view_, this);
  }
}

// How top-level navigations are decided.
//
// WebKitGTK asks for a navigation policy (decide-policy, NAVIGATION_ACTION) for the main frame
// and for iframes alike, and gives no way to tell the two apart at that point. What it does tell
// apart is the main frame's provisional load, but not at load-changed STARTED: for a navigation
// the page starts (a link, a location assignment) the web view's URI is still the current
// page's then, and changes only with the response. The first moment that names the target is
// resource-load-started for the web view's main resource, which belongs to the main frame (an
// iframe's document is an ordinary resource there); each server redirect then comes as
// load-changed REDIRECTED, with the web view's URI already the redirect's target. So the shell
// lets every navigation action through and decides main-frame navigations at those two points:
// a refused one is stopped before anything of it is committed, the current page stays, and the
// cancellation is kept from turning into an error page. Should a response of a refused load
// still arrive, it is ignored. Iframes never reach a hook, whatever their origin.
//
// One kind of navigation loads no resource at all: to an about: URL such as about:blank (but
// about:srcdoc, the document of a srcdoc iframe). Nothing names its target before it commits,
// so it is decided with its navigation action, whichever frame it is for: an iframe kept from
// becoming blank keeps what it shows, and about: targets are never handed off.
gboolean MainWindow::on_decide_policy(WebKitWebView* /*web_view*/, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Requests for a new window open nothing.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* window = static_cast<MainWindow*>(self);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (loads_no_resource(target) &&
        window->app_->decide_navigation(window->label_, target) == NavigationDecision::refuse) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const auto* window = static_cast<MainWindow*>(self);
    const gchar* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
        !window->refused_uri_.empty() && uri != nullptr && window->refused_uri_ == uri) {
      webkit_policy_decision_ignore(decision);  // refused already; handed off at most once
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* MainWindow::on_create(WebKitWebView* /*web_view*/, WebKitNavigationAction* /*action*/,
                                 gpointer /*self*/) {
  return nullptr;  // no new web view: window.open and the like open nothing
}

void MainWindow::on_resource_load_started(WebKitWebView* web_view, WebKitWebResource* resource,
                                          WebKitURIRequest* request, gpointer self) {
  const gchar* target = webkit_uri_request_get_uri(request);
  if (resource != webkit_web_view_get_main_resource(web_view) || target == nullptr) {
    return;  // a subresource, or the document of an iframe
  }
  auto* window = static_cast<MainWindow*>(self);
  window->decide_main_frame_target(web_view, target);
}

void MainWindow::on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  std::string uri = uri_of(web_view);
  if (event == WEBKIT_LOAD_REDIRECTED) {
    window->decide_main_frame_target(web_view, std::move(uri));
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    window->refused_uri_.clear();
  }
}

gboolean MainWindow::on_load_failed(WebKitWebView* /*web_view*/, WebKitLoadEvent /*event*/,
                                    const gchar* failing_uri, GError* error, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // Our own refusals, and loads that turned into downloads ("frame load interrupted"), are not
  // failures the user should see as an error page.
  const bool ours = !window->refused_uri_.empty() && failing_uri != nullptr &&
                    window->refused_uri_ == failing_uri;
  const bool cancelled =
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  const bool interrupted = g_error_matches(
      error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  return ours || cancelled || interrupted ? TRUE : FALSE;
}

void MainWindow::on_close(WebKitWebView* web_view, gpointer /*self*/) {
  // The page asked to close its window: the web view goes, the window stays until the user
  // closes it.
  gtk_widget_destroy(GTK_WIDGET(web_view));
}

void MainWindow::on_web_view_destroyed(GtkWidget* /*widget*/, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->web_view_ = nullptr;
}

gboolean MainWindow::on_script_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const GLibPtr<gchar, &g_free> text(jsc_value_is_string(value) ? jsc_value_to_string(value)
                                                                : nullptr);
  // The signal carries no sender frame or origin: the page is judged by the web view's URI.
  const std::string page_url = window->web_view_ != nullptr ? uri_of(window->web_view_) : "";
  const std::string answer = window->app_->handle_bridge_message(
      PageContext{window->label_, page_url}, text ? text.get() : "");
  const auto result = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_string(jsc_value_get_context(value), answer.c_str()));
  webkit_script_message_reply_return_value(reply, result.get());
  return TRUE;
}

}  // namespace shell::gtk
