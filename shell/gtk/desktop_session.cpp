/*
 * Holds one run of the GTK program: the window plans, the open main windows, the navigation server
 * and the web contexts the windows share. create refuses to start without the page sandbox or the
 * Navigation API. It then finds the web process extension and starts the navigation server, whose
 * callback hands each main-frame navigation to the window with the asking page's id. It also
 * records the extension setup, including the start addresses on the application's origin.
 * open_windows, called after create, builds one window per plan. Plans with the same data and
 * cache folders share a web context and its permission answers. forget drops a closed window and
 * quits the application once the window set yields an exit status.
 */
#include "desktop_session.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "navigation_settings.hpp"
#include "notifications.hpp"
#include "url/url.hpp"
#include "web_extension_folder.hpp"

namespace shell::gtk {
namespace {

// The answers kept in the profile's data folder; without one, answers last as long as the
// program. A store that cannot be read is said once and not used: the program starts all the
// same, and the user's next answer replaces it.
std::shared_ptr<PermissionStore> open_answers(const std::optional<std::string>& data_folder) {
  // With no data folder the answers live only in memory.
  if (!data_folder) {
    return std::make_shared<PermissionStore>();
  }
  auto opened = PermissionStore::open(join_folder(*data_folder, PERMISSIONS_FILE));
  // The problem is printed, yet the store returned alongside it is still used.
  if (opened.problem) {
    g_printerr(
        "vantrel-desktop: the saved site permissions are not used, as they cannot be read: "
        "%s\n",
        opened.problem->c_str());
  }
  return std::make_shared<PermissionStore>(std::move(opened.store));
}

}  // namespace

DesktopSession::DesktopSession(std::shared_ptr<App> app, std::vector<WindowPlan> plans)
    : app_(std::move(app)),
      plans_(std::move(plans)),
      notifications_(std::make_shared<DesktopNotifications>(app_->config().identity.product_name,
                                                            app_->config().default_window_icon)) {}

result::Result<std::unique_ptr<DesktopSession>, std::string> DesktopSession::create(
    std::shared_ptr<App> app, std::vector<WindowPlan> plans) {
  // Pages run only in a sandboxed web process, never with all of the user's rights.
  if (const std::optional<std::string> problem = sandbox_problem()) {
    return result::Failure("the sandbox for web pages cannot start: " + *problem);
  }
  // The extension's first look at main-frame navigations is the navigate event.
  if (!navigate_event_available()) {
    return result::Failure(std::string(
        "this WebKit has no Navigation API (the feature \"NavigationAPI\"), which the program "
        "watches main-frame navigations with"));
  }
  std::unique_ptr<DesktopSession> self(new DesktopSession(std::move(app), std::move(plans)));
  const std::optional<std::string> extension_folder = web_extension_folder();
  if (!extension_folder) {
    return result::Failure(std::string("the web process extension is missing next to the program"));
  }
  // Main-frame navigations are decided by the window whose page asks.
  auto server = NavigationServer::start(
      [session = self.get()](std::uint64_t page_id, std::string_view target) {
        const auto& windows = session->windows_;
        const auto window = std::find_if(windows.begin(), windows.end(),
                                         [&](const auto& w) { return w->page_id() == page_id; });
        // A page id that matches no open window has its navigation refused.
        return window != windows.end() && (*window)->allows_navigation(target);
      });
  if (!server) {
    return result::Failure("the navigation server could not be started: " + server.error());
  }
  self->navigation_server_ = std::move(*server);
  self->extension_ = WebExtensionSetup{
      *extension_folder, self->navigation_server_->address(), self->navigation_server_->key(), {}};
  const url::Origin application = self->app_->config().frontend_source.origin();
  for (const WindowPlan& plan : self->plans_) {
    const auto start = url::parse(plan.start_url);
    if (start && start->origin() == application) {
      self->extension_.start_addresses.emplace_back(start->href());
    }
  }
  return self;
}

void DesktopSession::open_windows(GtkApplication* application) {
  for (const WindowPlan& plan : plans_) {
    // The context is created for the first plan with these folders and reused for later ones.
    const SharedContext& shared = context_for(plan);
    windows_.push_back(MainWindow::create(app_, plan, shared.context.get(),
                                          PagePermissions{shared.answers, notifications_},
                                          application));
    window_set_.created(plan.label);
  }
}

void DesktopSession::forget(GtkApplication* application, GtkWindow* window) {
  const auto found = std::find_if(windows_.begin(), windows_.end(), [&](const auto& candidate) {
    return candidate->window() == window;
  });
  // A window this session did not open is ignored.
  if (found == windows_.end()) {
    return;
  }
  const std::string label = (*found)->label();
  windows_.erase(found);
  // The window set decides when the closing window ends the run, and its status becomes the exit
  // status.
  if (const auto status = window_set_.destroyed(label)) {
    exit_status_ = *status;
    g_application_quit(G_APPLICATION(application));
  }
}

const DesktopSession::SharedContext& DesktopSession::context_for(const WindowPlan& plan) {
  auto shared = std::find_if(contexts_.begin(), contexts_.end(), [&](const SharedContext& c) {
    // Both folders must match, and two nullopt folders count as equal, so windows with no folders
    // share one context.
    return c.data_folder == plan.data_folder && c.cache_folder == plan.cache_folder;
  });
  if (shared != contexts_.end()) {
    return *shared;
  }
  auto context = create_web_context(plan, app_->config(), extension_);
  auto answers = open_answers(plan.data_folder);
  // Done once per context, tying its notification permissions to this context's answers.
  share_notification_permissions(context.get(), answers);
  contexts_.push_back(
      SharedContext{plan.data_folder, plan.cache_folder, std::move(context), std::move(answers)});
  return contexts_.back();
}

}  // namespace shell::gtk
