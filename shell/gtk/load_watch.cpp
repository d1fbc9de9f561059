#include "load_watch.hpp"

#include <algorithm>
#include <utility>

#include "gobject_ptr.hpp"

namespace shell::gtk {
namespace {

// The URI WebKit gives the main resource of a document loaded with load_alternate_html.
constexpr const char* ALTERNATE_HTML_RESOURCE = "about:blank";

guint milliseconds(std::chrono::milliseconds wait) {
  return static_cast<guint>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

}  // namespace

std::chrono::milliseconds RetrySchedule::next() {
  const std::chrono::milliseconds wait = next_;
  next_ = std::min(next_ * 2, longest_);
  return wait;
}

LoadWatch::LoadWatch(WebKitWebView* web_view, std::string app_name)
    : web_view_(web_view),
      monitor_(g_network_monitor_get_default()),
      app_name_(std::move(app_name)) {
  g_signal_connect(monitor_, "network-changed", signal_callback(&on_network_changed), this);
}

LoadWatch::~LoadWatch() {
  stop_timer(retry_timer_);
  g_signal_handlers_disconnect_by_data(monitor_, this);
}

void LoadWatch::web_view_gone() {
  web_view_ = nullptr;
  stop_timer(retry_timer_);
}

bool LoadWatch::is_error_page_document(const char* target) const {
  return error_page_requested_ && g_strcmp0(target, ALTERNATE_HTML_RESOURCE) == 0;
}

void LoadWatch::start_timer(guint& id, std::chrono::milliseconds wait, GSourceFunc function) {
  stop_timer(id);
  id = g_timeout_add(milliseconds(wait), function, this);
}

void LoadWatch::stop_timer(guint& id) {
  if (id != 0) {
    g_source_remove(id);
    id = 0;
  }
}

void LoadWatch::resource_load_started(WebKitWebResource* resource, WebKitURIRequest* request) {
  if (web_view_ == nullptr || resource != webkit_web_view_get_main_resource(web_view_)) {
    return;  // a subresource, or the document of a frame
  }
  if (is_error_page_document(webkit_uri_request_get_uri(request))) {
    return;
  }
  // Another main-frame load supersedes the error page that was about to show.
  error_page_requested_ = false;
}

void LoadWatch::load_changed(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // Whatever starts now replaces the page on which a retry was pending.
      stop_timer(retry_timer_);
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED:
      showing_ = error_page_requested_;
      error_page_requested_ = false;
      if (showing_) {
        start_timer(retry_timer_, retries_.next(), &on_retry);
      } else {
        retries_.reset();
      }
      break;
    case WEBKIT_LOAD_FINISHED:
      break;
  }
}

bool LoadWatch::handle_load_failed(const char* failing_uri, const GError* error) {
  if (error_page_requested_) {
    return true;  // the error page's own document failed: never an error page for that
  }
  const LoadFailure failure = classify_load_failure(error->domain, error->code);
  if (failure == LoadFailure::not_shown || failing_uri == nullptr || web_view_ == nullptr) {
    return true;
  }
  // "Operation was cancelled" would say the opposite of what happened.
  show_error_page(failing_uri, failure, failure == LoadFailure::timed_out ? "" : error->message);
  return true;
}

void LoadWatch::show_error_page(const char* address, LoadFailure failure, const char* details) {
  const std::string html = error_page_html(ErrorPageContent{
      .app_name = app_name_,
      .address = address,
      .reason = failure_reason(failure),
      .details = details != nullptr ? details : "",
  });
  error_page_requested_ = true;
  // The content URI is the failing address: the page stands in for it. No base URI: the page
  // refers to nothing.
  webkit_web_view_load_alternate_html(web_view_, html.c_str(), address, nullptr);
}

gboolean LoadWatch::on_retry(gpointer self) {
  auto* watch = static_cast<LoadWatch*>(self);
  watch->retry_timer_ = 0;
  if (watch->showing_ && watch->web_view_ != nullptr) {
    webkit_web_view_reload(watch->web_view_);  // loads the failing address again
  }
  return G_SOURCE_REMOVE;
}

void LoadWatch::on_network_changed(GNetworkMonitor* /*monitor*/, gboolean available,
                                   gpointer self) {
  auto* watch = static_cast<LoadWatch*>(self);
  if (available == FALSE || !watch->showing_ || watch->web_view_ == nullptr ||
      webkit_web_view_is_loading(watch->web_view_) != FALSE) {
    return;
  }
  // Changes come in bursts (links, addresses, routes): one retry once they settle.
  watch->retries_.reset();
  watch->start_timer(watch->retry_timer_, NETWORK_SETTLE, &on_retry);
}

}  // namespace shell::gtk
