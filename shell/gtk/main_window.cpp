#include "main_window.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string_view>
#include <utility>
#include <vector>

#include "bridge_message.hpp"
#include "navigation_protocol.hpp"
#include "navigation_settings.hpp"
#include "shell/fatal.hpp"

namespace shell::gtk {
namespace {

GObjectPtr<WebKitSettings> create_settings(const WebViewOptions& options) {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), options.javascript);
  webkit_settings_set_enable_developer_extras(settings.get(), options.developer_tools);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  enable_navigate_event(settings.get());
  if (options.user_agent) {
    webkit_settings_set_user_agent(settings.get(), options.user_agent->c_str());
  }
  return settings;
}

GObjectPtr<WebKitUserContentManager> create_content_manager(
    const std::vector<std::string>& page_scripts) {
  auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (const std::string& source : page_scripts) {
    const GLibPtr<WebKitUserScript, &webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager.get(), script.get());
  }
  return manager;
}

void set_icon(GtkWindow* window, const RgbaImage& icon) {
  const auto width = static_cast<int>(icon.width);
  const auto height = static_cast<int>(icon.height);
  const GLibPtr<GBytes, &g_bytes_unref> bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4));
  gtk_window_set_icon(window, pixbuf.get());
}

/// Sizes, limits, position, state and flags of the layout. `maximizable` and `minimizable` have
/// no per-window switch in GTK 3; the window manager offers both.
void apply_layout(GtkWindow* window, const WindowLayout& layout) {
  gtk_window_set_title(window, layout.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(layout.size.width),
                              static_cast<int>(layout.size.height));
  GdkGeometry hints{};
  int hint_mask = 0;
  if (layout.min_size.width > 0 || layout.min_size.height > 0) {
    hints.min_width = static_cast<int>(layout.min_size.width);
    hints.min_height = static_cast<int>(layout.min_size.height);
    hint_mask |= GDK_HINT_MIN_SIZE;
  }
  if (layout.max_width || layout.max_height) {
    hints.max_width = layout.max_width ? static_cast<int>(*layout.max_width) : G_MAXSHORT;
    hints.max_height = layout.max_height ? static_cast<int>(*layout.max_height) : G_MAXSHORT;
    hint_mask |= GDK_HINT_MAX_SIZE;
  }
  if (hint_mask != 0) {
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(hint_mask));
  }
  if (layout.position.centred()) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else {
    // An axis without a coordinate is centred on the primary monitor's work area.
    GdkRectangle area{0, 0, 0, 0};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) {
      monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor != nullptr) {
      gdk_monitor_get_workarea(monitor, &area);
    }
    const double x = layout.position.x.value_or(area.x + (area.width - layout.size.width) / 2);
    const double y = layout.position.y.value_or(area.y + (area.height - layout.size.height) / 2);
    gtk_window_move(window, static_cast<int>(x), static_cast<int>(y));
  }
  gtk_window_set_resizable(window, layout.resizable);
  gtk_window_set_decorated(window, layout.decorations);
  gtk_window_set_skip_taskbar_hint(window, layout.skip_taskbar);
  gtk_window_set_keep_above(window, layout.always_on_top);
  gtk_window_set_keep_below(window, layout.always_on_bottom);
  if (layout.maximized) {
    gtk_window_maximize(window);
  }
  if (layout.full_screen) {
    gtk_window_fullscreen(window);
  }
}

}  // namespace

MainWindow::MainWindow(std::shared_ptr<App> app, const WindowPlan& plan)
    : app_(std::move(app)), label_(plan.label), life_(plan.layout) {}

std::unique_ptr<MainWindow> MainWindow::create(std::shared_ptr<App> app, WindowPlan plan,
                                               WebKitWebContext* context,
                                               const PagePermissions& permissions,
                                               GtkApplication* application) {
  const WindowLayout& layout = plan.layout;
  std::unique_ptr<MainWindow> self(new MainWindow(app, plan));

  self->content_manager_ = create_content_manager(plan.page_scripts);
  const auto settings = create_settings(plan.web_view);
  auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  self->web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                 "settings", settings.get(), "user-content-manager",
                                                 self->content_manager_.get(), "website-policies",
                                                 policies.get(), nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  self->window_ = window;
  GtkWindow* gtk_window = GTK_WINDOW(window);
  apply_layout(gtk_window, layout);
  if (const auto& icon = app->config().default_window_icon) {
    set_icon(gtk_window, *icon);
  }
  // The web view fills the window; bars the window shows at times sit above it in the column.
  self->column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(self->column_), GTK_WIDGET(self->web_view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), self->column_);
  self->find_bar_ = std::make_unique<FindBar>(self->web_view_);
  gtk_box_pack_start(GTK_BOX(self->column_), self->find_bar_->widget(), FALSE, FALSE, 0);
  self->browser_keys_ = BrowserKeyOptions{.zoom_keys = plan.web_view.zoom_keys,
                                          .developer_tools = plan.web_view.developer_tools};
  self->load_watch_ =
      std::make_unique<LoadWatch>(self->web_view_, app->config().identity.product_name);
  self->permission_prompt_ = std::make_unique<PermissionPrompt>(
      gtk_window, GTK_BOX(self->column_), self->web_view_, permissions.answers);
  permissions.notifications->attach(self->web_view_);

  // All of the wiring, in one place. `self` outlives every connection: the destructor
  // disconnects what is still alive.
  MainWindow* raw = self.get();
  g_signal_connect(self->web_view_, "decide-policy", signal_callback(&on_decide_policy), raw);
  g_signal_connect(self->web_view_, "create", signal_callback(&on_create), raw);
  g_signal_connect(self->web_view_, "load-failed", signal_callback(&on_load_failed), raw);
  g_signal_connect(self->web_view_, "web-process-terminated",
                   signal_callback(&on_web_process_terminated), raw);
  g_signal_connect(self->web_view_, "close", signal_callback(&on_close), raw);
  g_signal_connect(self->web_view_, "enter-fullscreen", signal_callback(&on_enter_full_screen),
                   raw);
  g_signal_connect(self->web_view_, "leave-fullscreen", signal_callback(&on_leave_full_screen),
                   raw);
  g_signal_connect(self->web_view_, "destroy", signal_callback(&on_web_view_destroyed), raw);
  g_signal_connect(self->web_view_, "user-message-received", signal_callback(&on_bridge_message),
                   raw);
  g_signal_connect(window, "key-press-event", signal_callback(&on_key_press), raw);
  g_signal_connect(self->web_view_, "button-press-event", signal_callback(&on_mouse_button), raw);
  g_signal_connect(self->web_view_, "button-release-event", signal_callback(&on_mouse_button), raw);
  // The application runs while it has windows: closing the last one ends the program.
  gtk_window_set_application(gtk_window, application);

  if (layout.visible) {
    gtk_widget_show_all(window);
    if (layout.focus) {
      gtk_window_present(gtk_window);
    }
  }
  self->start_url_ = plan.start_url;
  webkit_web_view_load_uri(self->web_view_, plan.start_url.c_str());
  return self;
}

MainWindow::~MainWindow() {
  if (reload_source_ != 0) {
    g_source_remove(reload_source_);
  }
  g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
  g_signal_handlers_disconnect_by_data(window_, this);
  if (web_view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(web_view_, this);
  }
}

std::uint64_t MainWindow::page_id() const {
  return web_view_ != nullptr ? webkit_web_view_get_page_id(web_view_) : 0;
}

bool MainWindow::allows_navigation(std::string_view target) {
  return app_->decide_navigation(label_, target) == NavigationDecision::allow;
}

gboolean MainWindow::on_decide_policy(WebKitWebView* /*web_view*/, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer /*self*/) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Requests for a new window open nothing.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Navigations go ahead here: their policy does not say which frame navigates. The web process
  // extension asks allows_navigation() for each of the main frame's before it is sent.
  return FALSE;
}

GtkWidget* MainWindow::on_create(WebKitWebView* /*web_view*/, WebKitNavigationAction* /*action*/,
                                 gpointer /*self*/) {
  return nullptr;  // no new web view: window.open and the like open nothing
}

gboolean MainWindow::on_load_failed(WebKitWebView* /*web_view*/, WebKitLoadEvent /*event*/,
                                    const gchar* failing_uri, GError* error, gpointer self) {
  // Refused navigations (rewritten to the refused URI) are not failures the user should see as an
  // error page. The rest the load watch decides: loads that a later one replaced (cancelled) and
  // loads that turned into downloads ("frame load interrupted") show nothing either; what could
  // not be reached shows our error page. Either way WebKit's own error page never shows.
  if (g_strcmp0(failing_uri, navigation_protocol::REFUSED_URI) != 0) {
    static_cast<MainWindow*>(self)->load_watch_->handle_load_failed(failing_uri, error);
  }
  return TRUE;
}

// The page's web process ended (it crashed, or exceeded its memory limit): the window would stay
// dead with its last frame on screen, so the page it showed is loaded again in a new one. A web
// process that cannot stay up (a full disk under its caches, say) ends the program instead.
void MainWindow::on_web_process_terminated(WebKitWebView* /*web_view*/,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "it crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it ran out of memory"
                                                                         : "it was ended";
  if (const auto report = window->life_.web_process_ended(WindowLife::Clock::now(), why)) {
    fatal(report->message, report->description);
  }
  // Loaded again from the main loop, not from within WebKit's report of the ending.
  if (window->reload_source_ == 0) {
    window->reload_source_ = g_idle_add(&reload_after_termination, window);
  }
}

gboolean MainWindow::reload_after_termination(gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->reload_source_ = 0;
  if (window->web_view_ == nullptr) {
    return G_SOURCE_REMOVE;
  }
  if (webkit_web_view_get_uri(window->web_view_) != nullptr) {
    webkit_web_view_reload(window->web_view_);
  } else {
    webkit_web_view_load_uri(window->web_view_, window->start_url_.c_str());
  }
  return G_SOURCE_REMOVE;
}

void MainWindow::on_close(WebKitWebView* web_view, gpointer self) {
  // The page asked to close its window: the web view goes, the window stays until the user
  // closes it.
  const auto action = static_cast<MainWindow*>(self)->life_.close_requested(CloseSource::page);
  if (action == CloseAction::remove_web_view) {
    gtk_widget_destroy(GTK_WIDGET(web_view));
  }
}

// The page entered or left full screen. WebKit itself then makes the window full screen, or
// restores it, which is what the window's life decides too; it keeps the state.
gboolean MainWindow::on_enter_full_screen(WebKitWebView* /*web_view*/, gpointer self) {
  static_cast<void>(static_cast<MainWindow*>(self)->life_.full_screen_changed(true));
  return FALSE;
}

gboolean MainWindow::on_leave_full_screen(WebKitWebView* /*web_view*/, gpointer self) {
  static_cast<void>(static_cast<MainWindow*>(self)->life_.full_screen_changed(false));
  return FALSE;
}

void MainWindow::on_web_view_destroyed(GtkWidget* /*widget*/, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->web_view_ = nullptr;
}

// A page-bridge message from any frame, with the URL of the frame's document that sent it
// (bridge_message.hpp): the call is judged by that document, not by the top page.
gboolean MainWindow::on_bridge_message(WebKitWebView* /*web_view*/, WebKitUserMessage* message,
                                       gpointer self) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(webkit_user_message_get_name(message), BRIDGE_MESSAGE) != 0 ||
      parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) {
    return FALSE;
  }
  auto* window = static_cast<MainWindow*>(self);
  const gchar* sender_url = nullptr;
  const gchar* text = nullptr;
  g_variant_get(parameters, "(&s&s)", &sender_url, &text);
  const std::string answer =
      window->app_->handle_bridge_message(PageContext{window->label_, sender_url}, text);
  webkit_user_message_send_reply(
      message, webkit_user_message_new(BRIDGE_MESSAGE, g_variant_new_string(answer.c_str())));
  return TRUE;
}

// The browser keys (browser_keys.hpp), as WebView2 keeps them active on Windows.
//
// They are taken in the window's key-press-event, before GTK passes the key to the focused widget:
// the page never sees them, so no page can keep F5, Alt+Left or Ctrl+F from working, and they work
// just the same while the find bar's entry has the keyboard. (WebView2 lets a page that cancels the
// keydown keep a browser key; on GTK, finding out whether the page cancelled it means waiting for
// the web process's answer and telling the re-sent event from the first one, which is fragile, for
// little gain to this application.) Any other key, and the zoom and developer-tools keys while
// those are off, goes to the page as usual.
gboolean MainWindow::on_key_press(GtkWidget* /*widget*/, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const auto state = static_cast<GdkModifierType>(event->state);
  BrowserAction action = browser_key_action(event->keyval, state, window->browser_keys_);
  if (action == BrowserAction::none && event->group != 0) {
    // With a second layout (Cyrillic, Greek, ...) active, the keys are where they are in the first
    // one, as browsers have them: Ctrl+R is the key that types "r" there.
    guint first_layout_keyval = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, state, 0,
                                            &first_layout_keyval, nullptr, nullptr,
                                            nullptr) != FALSE) {
      action = browser_key_action(first_layout_keyval, state, window->browser_keys_);
    }
  }
  return action != BrowserAction::none && window->perform(action) ? TRUE : FALSE;
}

// The mouse's back and forward buttons. Both the press and the release are kept from WebKit,
// which would otherwise take them for a click: WebKitGTK 2.50 follows a link under the pointer
// on button 8.
gboolean MainWindow::on_mouse_button(GtkWidget* /*widget*/, GdkEventButton* event, gpointer self) {
  const BrowserAction action = browser_button_action(event->button);
  if (action == BrowserAction::none) {
    return FALSE;
  }
  if (event->type == GDK_BUTTON_PRESS) {
    static_cast<MainWindow*>(self)->perform(action);
  }
  return TRUE;
}

bool MainWindow::perform(BrowserAction action) {
  if (web_view_ == nullptr) {
    return false;  // the page closed itself: nothing to reload, find or print
  }
  switch (action) {
    case BrowserAction::none:
      return false;
    case BrowserAction::reload:
      webkit_web_view_reload(web_view_);
      return true;
    case BrowserAction::reload_bypass_cache:
      webkit_web_view_reload_bypass_cache(web_view_);
      return true;
    // Ordinary navigations: the navigation guard decides them like any other.
    case BrowserAction::go_back:
      webkit_web_view_go_back(web_view_);
      return true;
    case BrowserAction::go_forward:
      webkit_web_view_go_forward(web_view_);
      return true;
    case BrowserAction::print: {
      const auto operation =
          GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(web_view_));
      webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(window_));
      return true;
    }
    case BrowserAction::find:
      find_bar_->open();
      return true;
    case BrowserAction::find_next:
      find_bar_->next();
      return true;
    case BrowserAction::find_previous:
      find_bar_->previous();
      return true;
    case BrowserAction::zoom_in:
    case BrowserAction::zoom_out:
    case BrowserAction::zoom_reset:
      webkit_web_view_set_zoom_level(
          web_view_, next_zoom_level(webkit_web_view_get_zoom_level(web_view_), action));
      return true;
    case BrowserAction::developer_tools:
      webkit_web_inspector_show(webkit_web_view_get_inspector(web_view_));
      return true;
  }
  return false;
}

}  // namespace shell::gtk
