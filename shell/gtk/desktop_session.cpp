#include "desktop_session.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "notifications.hpp"
#include "web_extension_folder.hpp"

namespace shell::gtk {

DesktopSession::DesktopSession(std::shared_ptr<App> app, std::vector<WindowPlan> plans)
    : app_(std::move(app)),
      plans_(std::move(plans)),
      permissions_(create_page_permissions(app_->config())) {}

result::Result<std::unique_ptr<DesktopSession>, std::string> DesktopSession::create(
    std::shared_ptr<App> app, std::vector<WindowPlan> plans) {
  // Pages run only in a sandboxed web process, never with all of the user's rights.
  if (const std::optional<std::string> problem = sandbox_problem()) {
    return result::Failure("the sandbox for web pages cannot start: " + *problem);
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
        return window != windows.end() && (*window)->allows_navigation(target);
      });
  if (!server) {
    return result::Failure("the navigation server could not be started: " + server.error());
  }
  self->navigation_server_ = std::move(*server);
  self->extension_ = WebExtensionSetup{*extension_folder, self->navigation_server_->address()};
  return self;
}

void DesktopSession::open_windows(GtkApplication* application) {
  for (const WindowPlan& plan : plans_) {
    WebKitWebContext* context = context_for(plan);
    windows_.push_back(MainWindow::create(app_, plan, context, permissions_, application));
    window_set_.created(plan.label);
  }
}

void DesktopSession::forget(GtkApplication* application, GtkWindow* window) {
  const auto found = std::find_if(windows_.begin(), windows_.end(), [&](const auto& candidate) {
    return candidate->window() == window;
  });
  if (found == windows_.end()) {
    return;
  }
  const std::string label = (*found)->label();
  windows_.erase(found);
  if (const auto status = window_set_.destroyed(label)) {
    exit_status_ = *status;
    g_application_quit(G_APPLICATION(application));
  }
}

WebKitWebContext* DesktopSession::context_for(const WindowPlan& plan) {
  auto shared = std::find_if(contexts_.begin(), contexts_.end(), [&](const SharedContext& c) {
    return c.data_folder == plan.data_folder && c.cache_folder == plan.cache_folder;
  });
  if (shared != contexts_.end()) {
    return shared->context.get();
  }
  auto context = create_web_context(plan, app_->config(), extension_);
  share_notification_permissions(context.get(), permissions_.answers);
  contexts_.push_back(SharedContext{plan.data_folder, plan.cache_folder, std::move(context)});
  return contexts_.back().context.get();
}

}  // namespace shell::gtk
