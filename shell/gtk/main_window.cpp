#include "main_window.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge_message.hpp"
#include "navigation_protocol.hpp"
#include "navigation_settings.hpp"
#include "notification_settings.hpp"
#include "shell/fatal.hpp"
#include "site_permissions_dialog.hpp"
#include "url/url.hpp"
#include "user_input_message.hpp"

namespace shell::gtk {
namespace {

// The action behind the context menu's item, and the item's words.
constexpr const char* SHOW_SITE_PERMISSIONS = "show-site-permissions";
constexpr const char* SITE_PERMISSIONS_ITEM = "Site Permissions…";

GObjectPtr<WebKitSettings> create_settings(const WebViewOptions& options) {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), options.javascript);
  webkit_settings_set_enable_developer_extras(settings.get(), options.developer_tools);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  enable_navigate_event(settings.get());
  disable_service_worker_notifications(settings.get());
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
  self->load_watch_ =
      std::make_unique<LoadWatch>(self->web_view_, app->config().identity.product_name);
  self->input_targets_ = std::make_unique<InputTargets>(self->web_view_);
  self->permission_prompt_ = std::make_unique<PermissionPrompt>(
      GTK_BOX(self->column_), self->web_view_, permissions.answers, *self->input_targets_);
  self->answers_ = permissions.answers;
  self->notifications_ = permissions.notifications;
  self->hang_bar_ = std::make_unique<HangBar>(
      GTK_BOX(self->column_), app->config().identity.product_name,
      [window = self.get()](HangAnswer answer) {
        window->apply(window->life_.hang_answered(answer, WindowLife::Clock::now()));
      });
  self->print_dialog_ = std::make_unique<PrintDialog>(gtk_window);
  self->add_browser_actions(application,
                            BrowserKeyOptions{.zoom_keys = plan.web_view.zoom_keys,
                                              .developer_tools = plan.web_view.developer_tools});

  // All of the wiring, in one place. `self` outlives every connection: the destructor
  // disconnects what is still alive. Keys are not here: they are the accelerator table's
  // (add_browser_actions).
  MainWindow* raw = self.get();
  WebKitWebView* web_view = self->web_view_;
  g_signal_connect(web_view, "decide-policy", signal_callback(&on_decide_policy), raw);
  g_signal_connect(web_view, "create", signal_callback(&on_create), raw);
  g_signal_connect(web_view, "resource-load-started", signal_callback(&on_resource_load_started),
                   raw);
  g_signal_connect(web_view, "load-changed", signal_callback(&on_load_changed), raw);
  g_signal_connect(web_view, "load-failed", signal_callback(&on_load_failed), raw);
  g_signal_connect(web_view, "web-process-terminated", signal_callback(&on_web_process_terminated),
                   raw);
  g_signal_connect(web_view, "notify::is-web-process-responsive",
                   signal_callback(&on_responsive_changed), raw);
  g_signal_connect(web_view, "permission-request", signal_callback(&on_permission_request), raw);
  g_signal_connect(web_view, "query-permission-state", signal_callback(&on_query_permission_state),
                   raw);
  g_signal_connect(web_view, "show-notification", signal_callback(&on_show_notification), raw);
  g_signal_connect(web_view, "close", signal_callback(&on_close), raw);
  g_signal_connect(web_view, "enter-fullscreen", signal_callback(&on_enter_full_screen), raw);
  g_signal_connect(web_view, "leave-fullscreen", signal_callback(&on_leave_full_screen), raw);
  g_signal_connect(web_view, "button-press-event", signal_callback(&on_mouse_button), raw);
  g_signal_connect(web_view, "button-release-event", signal_callback(&on_mouse_button), raw);
  g_signal_connect(web_view, "touch-event", signal_callback(&on_touch), raw);
  g_signal_connect(web_view, "key-press-event", signal_callback(&on_page_key_press), raw);
  g_signal_connect(web_view, "print", signal_callback(&on_print), raw);
  g_signal_connect(web_view, "context-menu", signal_callback(&on_context_menu), raw);
  g_signal_connect(web_view, "destroy", signal_callback(&on_web_view_destroyed), raw);
  WebKitFindController* find = webkit_web_view_get_find_controller(web_view);
  g_signal_connect(find, "found-text", signal_callback(&on_found_text), raw);
  g_signal_connect(find, "failed-to-find-text", signal_callback(&on_failed_to_find_text), raw);
  g_signal_connect(web_view, "user-message-received", signal_callback(&on_user_message), raw);
  g_signal_connect(window, "key-press-event", signal_callback(&on_key_press), raw);
  g_signal_connect(window, "notify::is-active", signal_callback(&on_window_active_changed), raw);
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
  for (const guint source : {reload_source_, hang_check_source_}) {
    if (source != 0) {
      g_source_remove(source);
    }
  }
  g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
  g_signal_handlers_disconnect_by_data(window_, this);
  if (web_view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(web_view_), this);
    g_signal_handlers_disconnect_by_data(web_view_, this);
  }
  if (actions_) {
    g_signal_handlers_disconnect_by_data(actions_.get(), this);
    for (const BrowserKey& key : browser_keys()) {
      g_signal_handlers_disconnect_by_data(
          g_action_map_lookup_action(G_ACTION_MAP(actions_.get()), key.name), this);
    }
  }
}

void MainWindow::add_browser_actions(GtkApplication* application, BrowserKeyOptions options) {
  actions_ = GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  const std::string prefix(BROWSER_ACTION_PREFIX);
  for (const BrowserKey& key : browser_keys()) {
    auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(key.name, nullptr));
    // Off by configuration: GTK then passes the action's keys on to the page.
    g_simple_action_set_enabled(action.get(), browser_action_enabled(key.action, options));
    g_signal_connect(action.get(), "activate", signal_callback(&on_action), this);
    g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(action.get()));
    const std::string detailed = prefix + "." + key.name;
    gtk_application_set_accels_for_action(application, detailed.c_str(), key.accelerators);
  }
  // The context menu's way to the answers, also while a question is on show (when F6 goes into
  // the bar).
  auto show = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(SHOW_SITE_PERMISSIONS, nullptr));
  g_signal_connect(show.get(), "activate", signal_callback(&on_show_site_permissions), this);
  g_action_map_add_action(G_ACTION_MAP(actions_.get()), G_ACTION(show.get()));
  gtk_widget_insert_action_group(window_, prefix.c_str(), G_ACTION_GROUP(actions_.get()));
}

std::uint64_t MainWindow::page_id() const {
  return web_view_ != nullptr ? webkit_web_view_get_page_id(web_view_) : 0;
}

namespace {

// The form both lines compare targets in: the parser's serialisation, or the text as it came when
// it does not parse (which the hooks refuse).
std::string comparable(std::string_view target) {
  const auto parsed = url::parse(target);
  return parsed ? std::string(parsed->href()) : std::string(target);
}

}  // namespace

bool MainWindow::decide_navigation(std::string_view target) {
  // WebKitGTK does not say whether the user started a navigation: the window's own record of
  // the user's input does.
  const HandOffPermit permit{[](void* self) {
                               return static_cast<MainWindow*>(self)->life_.take_hand_off(
                                   WindowLife::Clock::now(), /*user_initiated=*/false);
                             },
                             this};
  return app_->decide_navigation(label_, target, permit) == NavigationDecision::allow;
}

bool MainWindow::allows_navigation(std::string_view target) {
  return main_frame_decisions_.allows(NavigationLine::extension, comparable(target),
                                      WindowLife::Clock::now(),
                                      [this](std::string_view t) { return decide_navigation(t); });
}

// What the UI process itself knows of the main frame, whatever its web process does or says:
// WebKit emits load-changed for the main frame alone, and webkit_web_view_get_uri() is the main
// frame's address as the UI process tracks it (the provisional one while a load is under way, then
// the committed one); a response decision says itself whether it is for the main frame's main
// resource. An address the extension rewrote a refusal to fails by itself.
bool MainWindow::main_frame_may_show(const char* uri) {
  if (uri == nullptr || g_strcmp0(uri, navigation_protocol::REFUSED_URI) == 0) {
    return true;
  }
  return main_frame_decisions_.allows(NavigationLine::program, comparable(uri),
                                      WindowLife::Clock::now(),
                                      [this](std::string_view t) { return decide_navigation(t); });
}

gboolean MainWindow::on_decide_policy(WebKitWebView* /*web_view*/, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Requests for a new window open nothing.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The main frame's document of another origin is never committed, whatever came before.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) != FALSE &&
        !static_cast<MainWindow*>(self)->main_frame_may_show(
            webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response)))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  // Navigations go ahead here: their policy does not say which frame navigates. The web process
  // extension asks allows_navigation() for each of the main frame's before it is sent, and the
  // main frame's load events check it again (on_load_changed).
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
  // Only the window ends the process through the API, to reload a page that hangs.
  const ProcessEnding ending = reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API
                                   ? ProcessEnding::on_request
                                   : ProcessEnding::failure;
  if (const auto report = window->life_.web_process_ended(WindowLife::Clock::now(), why, ending)) {
    fatal(report->message, report->description);
  }
  // Loaded again from the main loop, not from within WebKit's report of the ending.
  window->hang_bar_->hide();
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

void MainWindow::on_web_view_destroyed(GtkWidget* widget, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(WEBKIT_WEB_VIEW(widget)),
                                       self);
  g_signal_handlers_disconnect_by_data(widget, self);
  window->web_view_ = nullptr;
  window->find_bar_->web_view_gone();
  window->load_watch_->web_view_gone();
  window->permission_prompt_->web_view_gone();
  window->input_targets_->web_view_gone();
  window->hang_bar_->hide();
  if (window->hang_check_source_ != 0) {
    g_source_remove(std::exchange(window->hang_check_source_, 0));
  }
  // Nothing left to reload, find or print: the keys go nowhere.
  for (const BrowserKey& key : browser_keys()) {
    g_simple_action_set_enabled(
        G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(window->actions_.get()), key.name)),
        FALSE);
  }
}

void MainWindow::on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    window->main_frame_decisions_.load_started();
  }
  if (event != WEBKIT_LOAD_FINISHED) {
    const char* uri = webkit_web_view_get_uri(web_view);
    if (!window->main_frame_may_show(uri)) {
      // Another origin in the main frame, which the web process let through: a provisional load
      // is stopped before anything of it is shown; a committed document is replaced by the last
      // of the application's, before the main loop paints it.
      webkit_web_view_stop_loading(web_view);
      if (event == WEBKIT_LOAD_COMMITTED) {
        const std::string& back =
            window->last_shown_.empty() ? window->start_url_ : window->last_shown_;
        webkit_web_view_load_uri(web_view, back.c_str());
      }
      return;
    }
    if (event == WEBKIT_LOAD_COMMITTED && uri != nullptr) {
      window->last_shown_ = uri;
    }
  }
  window->load_watch_->load_changed(event);
  if (event == WEBKIT_LOAD_COMMITTED) {
    window->input_targets_->page_committed();
    window->permission_prompt_->page_committed();
    window->life_.page_committed();
  }
}

void MainWindow::on_resource_load_started(WebKitWebView* /*web_view*/, WebKitWebResource* resource,
                                          WebKitURIRequest* request, gpointer self) {
  static_cast<MainWindow*>(self)->load_watch_->resource_load_started(resource, request);
}

gboolean MainWindow::on_permission_request(WebKitWebView* /*web_view*/,
                                           WebKitPermissionRequest* request, gpointer self) {
  return static_cast<MainWindow*>(self)->permission_prompt_->request(request) ? TRUE : FALSE;
}

gboolean MainWindow::on_query_permission_state(WebKitWebView* /*web_view*/,
                                               WebKitPermissionStateQuery* query, gpointer self) {
  return static_cast<MainWindow*>(self)->permission_prompt_->query_state(query) ? TRUE : FALSE;
}

gboolean MainWindow::on_show_notification(WebKitWebView* web_view, WebKitNotification* notification,
                                          gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (!window->permission_prompt_->page_may_notify()) {
    webkit_notification_close(notification);  // the page hears that it closed
    return TRUE;
  }
  return window->notifications_->show(web_view, notification) ? TRUE : FALSE;
}

void MainWindow::on_found_text(WebKitFindController* /*controller*/, guint match_count,
                               gpointer self) {
  static_cast<MainWindow*>(self)->find_bar_->show_found(match_count);
}

void MainWindow::on_failed_to_find_text(WebKitFindController* /*controller*/, gpointer self) {
  static_cast<MainWindow*>(self)->find_bar_->show_not_found();
}

// WebKit pings the web process while it has input or messages for it and reports that it stopped
// answering after a few seconds, and again when it answers; the window's life decides what the
// user sees.
void MainWindow::on_responsive_changed(GObject* /*web_view*/, GParamSpec* /*property*/,
                                       gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (window->web_view_ == nullptr) {
    return;
  }
  if (webkit_web_view_get_is_web_process_responsive(window->web_view_) != FALSE) {
    window->apply(window->life_.page_responsive());
  } else if (!window->permission_prompt_->page_waits_for_answer()) {
    window->apply(window->life_.page_unresponsive(WindowLife::Clock::now()));
  }
}

// WebKit reports a hang once: after "Wait", the window looks again itself.
gboolean MainWindow::on_hang_check(gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->hang_check_source_ = 0;
  if (window->web_view_ != nullptr &&
      webkit_web_view_get_is_web_process_responsive(window->web_view_) == FALSE &&
      !window->permission_prompt_->page_waits_for_answer()) {
    window->apply(window->life_.page_unresponsive(WindowLife::Clock::now()));
  }
  return G_SOURCE_REMOVE;
}

void MainWindow::apply(const HangDecision& decision) {
  if (decision.prompt == HangPrompt::show) {
    hang_bar_->show();
  } else if (decision.prompt == HangPrompt::hide) {
    hang_bar_->hide();
  }
  if (decision.ask_again_after) {
    if (hang_check_source_ != 0) {
      g_source_remove(hang_check_source_);
    }
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(*decision.ask_again_after);
    hang_check_source_ = g_timeout_add(
        static_cast<guint>(std::max<std::int64_t>(wait.count(), 0)) + 1, &on_hang_check, this);
  }
  if (decision.reload && web_view_ != nullptr) {
    // A web process that loops in script never reads the reload message: it is ended, and the
    // page loaded again in a new one (on_web_process_terminated).
    webkit_web_view_terminate_web_process(web_view_);
  }
}

// A page-bridge message from any frame, with the URL of the frame's document that sent it
// (bridge_message.hpp): the call is judged by that document, not by the top page.
gboolean MainWindow::on_user_message(WebKitWebView* /*web_view*/, WebKitUserMessage* message,
                                     gpointer self) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(webkit_user_message_get_name(message), FRAME_OF_ANOTHER_ORIGIN_MESSAGE) == 0) {
    static_cast<MainWindow*>(self)->input_targets_->frame_of_another_origin_seen();
    return TRUE;
  }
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

void MainWindow::on_window_active_changed(GObject* window, GParamSpec* /*property*/,
                                          gpointer self) {
  static_cast<MainWindow*>(self)->permission_prompt_->window_activated(
      gtk_window_is_active(GTK_WINDOW(window)) != FALSE);
}

// Escape blocks the permission question on show; every other key goes on, to the accelerator
// table and then to the focused widget.
gboolean MainWindow::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self) {
  const guint modifiers = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  if (event->keyval != GDK_KEY_Escape || modifiers != 0U) {
    return FALSE;
  }
  auto* window = static_cast<MainWindow*>(self);
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
  return window->permission_prompt_->escape_pressed(focus) ? TRUE : FALSE;
}

// A browser key's action (browser_keys.hpp), as WebView2 keeps them active on Windows.
//
// GTK matches keys against the accelerator table in the window's key-press-event, before the
// focused widget has the key: the page never sees them, so no page can keep F5, Alt+Left or
// Ctrl+F from working, and they work just the same while the find bar's entry has the keyboard.
// (WebView2 lets a page that cancels the keydown keep a browser key; on GTK, finding out whether
// the page cancelled it means waiting for the web process's answer and telling the re-sent event
// from the first one, which is fragile, for little gain to this application.)
void MainWindow::on_action(GSimpleAction* action, GVariant* /*parameter*/, gpointer self) {
  if (const auto named = browser_action_named(g_action_get_name(G_ACTION(action)))) {
    static_cast<MainWindow*>(self)->perform(*named);
  }
}

void MainWindow::on_show_site_permissions(GSimpleAction* /*action*/, GVariant* /*parameter*/,
                                          gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  show_site_permissions(GTK_WINDOW(window->window_), window->answers_);
}

// The web view's own context menu, with the way to the site permissions at its end.
gboolean MainWindow::on_context_menu(WebKitWebView* /*web_view*/, WebKitContextMenu* menu,
                                     GdkEvent* /*event*/, WebKitHitTestResult* /*hit*/,
                                     gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  GAction* show =
      g_action_map_lookup_action(G_ACTION_MAP(window->actions_.get()), SHOW_SITE_PERMISSIONS);
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(
      menu, webkit_context_menu_item_new_from_gaction(show, SITE_PERMISSIONS_ITEM, nullptr));
  return FALSE;  // shown by WebKit
}

// The mouse's back and forward buttons. Both the press and the release are kept from WebKit,
// which would otherwise take them for a click: WebKitGTK 2.50 follows a link under the pointer
// on button 8. Any other press goes on to the page, which is asked first where it goes.
gboolean MainWindow::on_mouse_button(GtkWidget* /*widget*/, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (event->type == GDK_BUTTON_PRESS) {
    window->life_.user_input(WindowLife::Clock::now());
  }
  const BrowserAction action = browser_button_action(event->button);
  if (action == BrowserAction::none) {
    if (event->type == GDK_BUTTON_PRESS) {
      window->input_targets_->pointer_pressed(event->x, event->y);
    }
    return FALSE;
  }
  if (event->type == GDK_BUTTON_PRESS) {
    window->perform(action);
  }
  return TRUE;
}

// A touch is the user's input as a click is; WebKit has it after this handler.
gboolean MainWindow::on_touch(GtkWidget* /*widget*/, GdkEvent* event, gpointer self) {
  if (event->type == GDK_TOUCH_BEGIN) {
    auto* window = static_cast<MainWindow*>(self);
    window->life_.user_input(WindowLife::Clock::now());
    window->input_targets_->pointer_pressed(event->touch.x, event->touch.y);
  }
  return FALSE;
}

// A key that reaches the page (browser keys never do) is the user's input, as a click is.
gboolean MainWindow::on_page_key_press(GtkWidget* /*widget*/, GdkEventKey* /*event*/,
                                       gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->life_.user_input(WindowLife::Clock::now());
  window->input_targets_->key_pressed();
  return FALSE;
}

// window.print() from the page or any of its frames. Never WebKit's own dialog, whose modal loop
// holds the window's close request until it ends: ours, or nothing when the window's life says
// the page may not print now (no user input just before, or that input printed already), when
// that input went elsewhere than the page's own document (the request does not say which frame
// makes it, and one of another origin must not print on the page's click) or a dialog is open
// already.
gboolean MainWindow::on_print(WebKitWebView* web_view, WebKitPrintOperation* operation,
                              gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  const char* address = webkit_web_view_get_uri(web_view);
  const auto page = url::parse(address != nullptr ? address : "");
  if (!window->print_dialog_->is_open() && page &&
      window->input_targets_->page_may_print(page.value().origin()) &&
      window->life_.page_print_requested(WindowLife::Clock::now())) {
    window->print_dialog_->open(operation);
  }
  return TRUE;
}

void MainWindow::perform(BrowserAction action) {
  if (web_view_ == nullptr) {
    return;  // the page closed itself: nothing to reload, find or print
  }
  switch (action) {
    case BrowserAction::none:
      return;
    case BrowserAction::reload:
      webkit_web_view_reload(web_view_);
      return;
    case BrowserAction::reload_bypass_cache:
      webkit_web_view_reload_bypass_cache(web_view_);
      return;
    // Ordinary navigations: the navigation guard decides them like any other.
    case BrowserAction::go_back:
      webkit_web_view_go_back(web_view_);
      return;
    case BrowserAction::go_forward:
      webkit_web_view_go_forward(web_view_);
      return;
    case BrowserAction::print: {
      const auto operation =
          GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(web_view_));
      print_dialog_->open(operation.get());
      return;
    }
    case BrowserAction::find:
      find_bar_->open();
      return;
    case BrowserAction::find_next:
      find_bar_->next();
      return;
    case BrowserAction::find_previous:
      find_bar_->previous();
      return;
    case BrowserAction::zoom_in:
    case BrowserAction::zoom_out:
    case BrowserAction::zoom_reset:
      webkit_web_view_set_zoom_level(
          web_view_, next_zoom_level(webkit_web_view_get_zoom_level(web_view_), action));
      return;
    case BrowserAction::developer_tools:
      webkit_web_inspector_show(webkit_web_view_get_inspector(web_view_));
      return;
    case BrowserAction::site_permissions:
      if (!permission_prompt_->focus_bar()) {
        show_site_permissions(GTK_WINDOW(window_), answers_);
      }
      return;
  }
}

}  // namespace shell::gtk
