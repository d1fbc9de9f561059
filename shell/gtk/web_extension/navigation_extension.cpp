// The web process extension: it runs in every web content process of the program, where it knows
// which frame a navigation belongs to. The program's navigation rules live in the program, so for
// each main-frame navigation the extension asks it, synchronously and before anything of the
// navigation is sent (navigation_protocol.hpp), and carries out a refusal on the spot. Navigations
// inside frames are never asked about. Every decision passes through program_allows(), and what
// the extension knows of a navigation in flight is kept here, in the web process, only.
//
// Where a main-frame navigation is seen, each place being one that only the main frame reaches:
// - The main frame's navigate event (watch_main_frame_navigations.js), for every navigation that
//   a document of the page's origin starts: it fires as the navigation begins, before its policy
//   is asked, and a refusal cancels it there. A page that starts navigations faster than their
//   policies come back (a hundred location.assign calls in a row) still has each one decided,
//   since none waits for anything. It needs WebKit's Navigation API, which the program turns on
//   (navigation_settings.hpp).
// - WebKitWebPage's "send-request", for the rest (a framed page of another origin navigating the
//   top window, server redirects, history steps that cannot be cancelled). The page's "uri" is
//   the main frame's URI and changes to the target as soon as the main frame starts a provisional
//   load (and to a redirect's target), before the request for it is sent. So a request whose URI
//   is the page's URI is the main frame's document request, unless the request says otherwise:
//   Fetch Metadata's Sec-Fetch-Dest is "document" for the main frame and "iframe", "object",
//   "embed", ... for the rest (WebKit sends it to potentially trustworthy origins only, so its
//   absence proves nothing). A redirect of the main frame's document request comes as a request
//   whose redirected response is the response to that document request.
// - A navigation to an about: URL loads no resource, so no request shows it: when the navigate
//   event did not decide it, it is recognised by the change of the page's URI alone.
//
// How a refusal is carried out:
// - At the navigate event, the event is cancelled: the navigation never starts.
// - A request is rewritten to a URI of a scheme nobody handles, so WebKit ends the provisional
//   load with "The URL can't be shown" before anything is sent, and the current page stays.
//   (Cancelling the request through the signal's return value instead makes WebKit load an
//   empty document in place of the current page.)
// - An about: navigation commits in the same step that starts it, so it is stopped right there
//   (stop_refused_navigation.js), and the refused URI is loaded next, which also sets the page's
//   URI away from the refused target: a second navigation to it changes the URI again and is seen.
#include <gio/gio.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_handler.hpp"
#include "embedded/stop_refused_navigation_script.hpp"
#include "embedded/watch_main_frame_navigations_script.hpp"
#include "gobject_ptr.hpp"
#include "input_target.hpp"
#include "navigation_protocol.hpp"
#include "notification_guard.hpp"
#include "program_connection.hpp"
#include "uri_comparison.hpp"

namespace shell::gtk {
namespace {

bool is_about_uri(std::string_view uri) {
  return uri.substr(0, 6) == "about:";
}

/// What one web process shares among its pages: the connection to the program and the script
/// world in which navigations are watched and refusals carried out.
struct ExtensionState {
  // How to reach the program, until the first question that needs it: the connection is made,
  // and the program's proof checked, only then, off the way of the web process's start and of
  // the first page, which is the program's own start page (navigation_protocol.hpp).
  GLibPtr<GVariant, &g_variant_unref> connection_data;
  GObjectPtr<GDBusConnection> connection;
  std::vector<std::string> start_addresses;
  GObjectPtr<WebKitScriptWorld> world;
};

/// What the extension keeps per page.
struct PageState {
  ExtensionState* extension;
  WebKitWebPage* page;  // owns this state
  // The URI of the main frame's document request in flight, to recognise its redirects.
  std::string main_document_uri;
  // The main frame as its window object was last set up.
  GObjectPtr<WebKitFrame> main_frame;
};

constexpr const char* STATE_KEY = "vantrel-navigation";

// Asks the program whether the main frame of `state`'s page may navigate to `target`. Anything
// but a clear yes (no connection, no answer in time) is a refusal. The refused URI is ours: it
// fails by itself and is never asked about.
bool program_allows(const PageState& state, const char* target) {
  if (g_strcmp0(target, navigation_protocol::REFUSED_URI) == 0) {
    return true;
  }
#ifdef VANTREL_E2E_TEST_SEAMS
  // The end-to-end tests' stand-in for a web process that lets every main-frame navigation
  // through: what the program itself stops then is its own doing.
  if (g_getenv("VANTREL_E2E_WEB_PROCESS_ALLOWS_ALL") != nullptr) {
    return true;
  }
#endif
  ExtensionState& extension = *state.extension;
  if (std::find(extension.start_addresses.begin(), extension.start_addresses.end(), target) !=
      extension.start_addresses.end()) {
    return true;  // the program's own start page (navigation_protocol.hpp)
  }
  if (extension.connection_data) {
    extension.connection = connect_to_program(extension.connection_data.get());
    extension.connection_data.reset();  // one try: a server that failed is not asked again
  }
  if (!extension.connection) {
    return false;
  }
  GErrorPtr error;
  const GLibPtr<GVariant, &g_variant_unref> reply(g_dbus_connection_call_sync(
      extension.connection.get(), nullptr, navigation_protocol::OBJECT_PATH,
      navigation_protocol::INTERFACE, navigation_protocol::DECIDE,
      g_variant_new("(ts)", static_cast<guint64>(webkit_web_page_get_id(state.page)), target),
      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      navigation_protocol::DECIDE_TIMEOUT_MS, nullptr, error.out()));
  if (!reply) {
    // The target stays out of the message: its query may carry what no log should keep.
    g_printerr("vantrel-desktop: a navigation was refused for want of an answer: %s\n",
               error.get()->message);
    return false;
  }
  gboolean allowed = FALSE;
  g_variant_get(reply.get(), "(b)", &allowed);
  return allowed != FALSE;
}

// Evaluates `script`, which evaluates to a function, in the extension's world of `frame`, and
// calls that function with `argument`.
void call_script(const ExtensionState& extension, WebKitFrame* frame, std::string_view script,
                 JSCValue* argument) {
  const auto context = GObjectPtr<JSCContext>::adopt(
      webkit_frame_get_js_context_for_script_world(frame, extension.world.get()));
  const auto function = GObjectPtr<JSCValue>::adopt(
      jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
  if (!jsc_value_is_function(function.get())) {
    g_printerr("vantrel-desktop: a script of the web process extension did not load\n");
    return;
  }
  const auto result = GObjectPtr<JSCValue>::adopt(
      jsc_value_function_call(function.get(), JSC_TYPE_VALUE, argument, G_TYPE_NONE));
}

bool is_main_frame_document_request(const PageState& state, WebKitURIRequest* request,
                                    WebKitURIResponse* redirected) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (redirected != nullptr) {
    // The response's address is the one the network library sent, which may differ from the
    // request's string in its escapes (uri_comparison.hpp).
    return !state.main_document_uri.empty() &&
           same_resource(state.main_document_uri.c_str(), webkit_uri_response_get_uri(redirected));
  }
  const char* page_uri = webkit_web_page_get_uri(state.page);
  if (uri == nullptr || page_uri == nullptr || std::strcmp(uri, page_uri) != 0) {
    return false;
  }
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* destination =
      headers != nullptr ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  return destination == nullptr || std::strcmp(destination, "document") == 0;
}

gboolean on_send_request(WebKitWebPage* /*page*/, WebKitURIRequest* request,
                         WebKitURIResponse* redirected, gpointer data) {
  auto* state = static_cast<PageState*>(data);
  if (!is_main_frame_document_request(*state, request, redirected)) {
    return FALSE;
  }
  const std::string target = webkit_uri_request_get_uri(request);
  state->main_document_uri = target;
  if (!program_allows(*state, target.c_str())) {
    state->main_document_uri.clear();
    webkit_uri_request_set_uri(request, navigation_protocol::REFUSED_URI);
  }
  return FALSE;
}

void stop_refused_navigation(const PageState& state) {
  if (!state.main_frame) {
    return;  // nothing shown yet that could stay
  }
  const auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(
      state.main_frame.get(), state.extension->world.get()));
  const auto refused = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_string(context.get(), navigation_protocol::REFUSED_URI));
  call_script(*state.extension, state.main_frame.get(),
              embedded::stop_refused_navigation_script_text(), refused.get());
}

void on_document_loaded(WebKitWebPage* /*page*/, gpointer data) {
  static_cast<PageState*>(data)->main_document_uri.clear();  // no more redirects to come
}

void on_uri_changed(WebKitWebPage* page, GParamSpec* /*property*/, gpointer data) {
  const auto* state = static_cast<PageState*>(data);
  const char* uri = webkit_web_page_get_uri(page);
  if (uri != nullptr && is_about_uri(uri) && !program_allows(*state, uri)) {
    stop_refused_navigation(*state);
  }
}

// The navigate event's question, from watch_main_frame_navigations.js.
gboolean main_frame_may_navigate(const char* target, gpointer data) {
  return target != nullptr && program_allows(*static_cast<const PageState*>(data), target) ? TRUE
                                                                                           : FALSE;
}

// Each new document gets the page bridge's handler and the notification guard, and each of the
// main frame the navigate event's watcher, before its own scripts run; its frame is one that the
// user's input may go to.
void on_window_object_cleared(WebKitScriptWorld* /*world*/, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer /*unused*/) {
  install_bridge_handler(page, frame);
  install_notification_guard(page, frame);
  input_target_frame_seen(page, frame);
  auto* state = static_cast<PageState*>(g_object_get_data(G_OBJECT(page), STATE_KEY));
  if (state == nullptr) {
    return;
  }
  if (webkit_frame_is_main_frame(frame) == FALSE) {
    return;
  }
  // A new main document: its request has had its last redirect, so a later redirect whose
  // response matches its address is a frame's (a frame may load the very address of the page
  // around it).
  state->main_document_uri.clear();
  state->main_frame = GObjectPtr<WebKitFrame>::retain(frame);
  const auto context = GObjectPtr<JSCContext>::adopt(
      webkit_frame_get_js_context_for_script_world(frame, state->extension->world.get()));
  const auto decide = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_function(context.get(), nullptr, signal_callback(&main_frame_may_navigate),
                             state, nullptr, G_TYPE_BOOLEAN, 1, G_TYPE_STRING));
  call_script(*state->extension, frame, embedded::watch_main_frame_navigations_script_text(),
              decide.get());
}

void delete_page_state(gpointer data) {
  delete static_cast<PageState*>(data);
}

void on_page_created(WebKitWebExtension* /*extension*/, WebKitWebPage* page, gpointer data) {
  auto* state = new PageState{static_cast<ExtensionState*>(data), page, {}, {}};
  g_object_set_data_full(G_OBJECT(page), STATE_KEY, state, &delete_page_state);
  g_signal_connect(page, "send-request", signal_callback(&on_send_request), state);
  g_signal_connect(page, "notify::uri", signal_callback(&on_uri_changed), state);
  g_signal_connect(page, "document-loaded", signal_callback(&on_document_loaded), state);
  answer_input_targets(page, state->extension->world.get());
}

void delete_extension_state(gpointer data) {
  delete static_cast<ExtensionState*>(data);
}

}  // namespace
}  // namespace shell::gtk

// Called by WebKit when it loads the extension into a new web process. `data` tells how to reach
// the program's navigation server (program_connection.hpp).
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  using namespace shell::gtk;
  auto state = std::make_unique<ExtensionState>();
  state->world = GObjectPtr<WebKitScriptWorld>::adopt(webkit_script_world_new());
  if (data != nullptr &&
      g_variant_is_of_type(const_cast<GVariant*>(data),
                           G_VARIANT_TYPE(navigation_protocol::INITIALIZATION_TYPE))) {
    const GLibPtr<GVariant, &g_variant_unref> starts(
        g_variant_get_child_value(const_cast<GVariant*>(data), 3));
    const GLibPtr<const gchar*, &g_free> addresses(g_variant_get_strv(starts.get(), nullptr));
    for (const gchar* const* address = addresses.get(); *address != nullptr; ++address) {
      state->start_addresses.emplace_back(*address);
    }
    state->connection_data.reset(g_variant_ref(const_cast<GVariant*>(data)));
  } else {
    state->connection = connect_to_program(const_cast<GVariant*>(data));  // says what is wrong
  }
  ExtensionState* raw = state.release();
  g_object_set_data_full(G_OBJECT(extension), STATE_KEY, raw, &delete_extension_state);
  g_signal_connect(extension, "page-created", signal_callback(&on_page_created), raw);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   signal_callback(&on_window_object_cleared), nullptr);
}
