// The web process extension: it runs in every web content process of the program, where it sees
// each request before it leaves and knows which one starts or continues the main frame's
// navigation. The program's navigation rules live in the program, so for each main-frame
// navigation the extension asks it, synchronously and before anything of the navigation is sent
// (navigation_protocol.hpp), and carries out a refusal on the spot. Navigations inside frames are
// never asked about.
//
// How a main-frame navigation is recognised, with WebKitGTK's web extension API:
// - WebKitWebPage's "uri" is the main frame's URI and changes to the target as soon as the main
//   frame starts a provisional load (and to a redirect's target), before the request for it is
//   sent. So a request whose URI is the page's URI is the main frame's document request, unless
//   the request says otherwise: Fetch Metadata's Sec-Fetch-Dest is "document" for the main
//   frame and "iframe", "script", ... for the rest (WebKit sends it to potentially trustworthy
//   origins only, so its absence proves nothing).
// - A redirect of the main frame's document request comes as a request whose redirected
//   response is the response to that document request.
// - A navigation to an about: URL loads no resource, so no request shows it: it is recognised by
//   the change of the page's URI alone.
//
// How a refusal is carried out:
// - A request is rewritten to a URI of a scheme nobody handles, so WebKit ends the provisional
//   load with "The URL can't be shown" before anything is sent, and the current page stays.
//   (Cancelling the request through the signal's return value instead makes WebKit load an
//   empty document in place of the current page.)
// - An about: navigation commits in the same step that starts it, so it is stopped right there,
//   from a script world of our own, where the page's scripts cannot replace window.stop. A load
//   stopped at that point leaves the frame unable to load anything until its next navigation
//   ends, so the refused URI is loaded next (and fails as above), which also sets the page's URI
//   away from the refused target: a second navigation to it changes the URI again and is seen.
#include <gio/gio.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "gobject_ptr.hpp"
#include "navigation_protocol.hpp"

namespace shell::gtk {
namespace {

bool is_about_uri(std::string_view uri) {
  return uri.substr(0, 6) == "about:";
}

/// What one web process shares among its pages: the connection to the program and the script
/// world in which refusals are carried out.
struct ExtensionState {
  GObjectPtr<GDBusConnection> program;
  GObjectPtr<WebKitScriptWorld> world;
};

/// What the extension keeps per page.
struct PageState {
  ExtensionState* extension;
  // The URI of the main frame's document request in flight, to recognise its redirects.
  std::string main_document_uri;
  // The main frame as its window object was last set up.
  GObjectPtr<WebKitFrame> main_frame;
};

constexpr const char* STATE_KEY = "vantrel-navigation";

// Asks the program whether the main frame of `page` may navigate to `target`. Anything but a
// clear yes (no connection, no answer in time) is a refusal.
bool program_allows(const ExtensionState& extension, WebKitWebPage* page, const char* target) {
  if (!extension.program) {
    return false;
  }
  GErrorPtr error;
  const GLibPtr<GVariant, &g_variant_unref> reply(g_dbus_connection_call_sync(
      extension.program.get(), nullptr, navigation_protocol::OBJECT_PATH,
      navigation_protocol::INTERFACE, navigation_protocol::DECIDE,
      g_variant_new("(ts)", static_cast<guint64>(webkit_web_page_get_id(page)), target),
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

bool is_main_frame_document_request(const PageState& state, WebKitWebPage* page,
                                    WebKitURIRequest* request, WebKitURIResponse* redirected) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (g_strcmp0(uri, navigation_protocol::REFUSED_URI) == 0) {
    return false;  // fails by itself
  }
  if (redirected != nullptr) {
    const char* from = webkit_uri_response_get_uri(redirected);
    return from != nullptr && !state.main_document_uri.empty() && state.main_document_uri == from;
  }
  const char* page_uri = webkit_web_page_get_uri(page);
  if (uri == nullptr || page_uri == nullptr || std::strcmp(uri, page_uri) != 0) {
    return false;
  }
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* destination =
      headers != nullptr ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  return destination == nullptr || std::strcmp(destination, "document") == 0;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request,
                         WebKitURIResponse* redirected, gpointer data) {
  auto* state = static_cast<PageState*>(data);
  if (!is_main_frame_document_request(*state, page, request, redirected)) {
    return FALSE;
  }
  const std::string target = webkit_uri_request_get_uri(request);
  state->main_document_uri = target;
  if (!program_allows(*state->extension, page, target.c_str())) {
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
  const std::string script =
      std::string("window.stop(); location.replace('") + navigation_protocol::REFUSED_URI + "');";
  const auto result =
      GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), script.c_str(), -1));
}

void on_document_loaded(WebKitWebPage* /*page*/, gpointer data) {
  static_cast<PageState*>(data)->main_document_uri.clear();  // no more redirects to come
}

void on_uri_changed(WebKitWebPage* page, GParamSpec* /*property*/, gpointer data) {
  const auto* state = static_cast<PageState*>(data);
  const char* uri = webkit_web_page_get_uri(page);
  if (uri != nullptr && is_about_uri(uri) && !program_allows(*state->extension, page, uri)) {
    stop_refused_navigation(*state);
  }
}

void on_window_object_cleared(WebKitScriptWorld* /*world*/, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer /*unused*/) {
  auto* state = static_cast<PageState*>(g_object_get_data(G_OBJECT(page), STATE_KEY));
  if (state != nullptr && webkit_frame_is_main_frame(frame) != FALSE) {
    state->main_frame = GObjectPtr<WebKitFrame>::retain(frame);
  }
}

// Answers the program's question how many frames the main frame holds (window.frames counts
// every child browsing context, whether its document runs scripts or not).
gboolean on_user_message(WebKitWebPage* /*page*/, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), navigation_protocol::FRAME_COUNT_MESSAGE) !=
      0) {
    return FALSE;
  }
  const auto* state = static_cast<const PageState*>(data);
  guint32 count = 0;
  if (state->main_frame) {
    const auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(
        state->main_frame.get(), state->extension->world.get()));
    const auto frames = GObjectPtr<JSCValue>::adopt(
        jsc_context_evaluate(context.get(), "window.frames.length", -1));
    count = static_cast<guint32>(jsc_value_to_int32(frames.get()));
  }
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(navigation_protocol::FRAME_COUNT_MESSAGE,
                                                         g_variant_new_uint32(count)));
  return TRUE;
}

void delete_page_state(gpointer data) {
  delete static_cast<PageState*>(data);
}

void on_page_created(WebKitWebExtension* /*extension*/, WebKitWebPage* page, gpointer data) {
  auto* state = new PageState{static_cast<ExtensionState*>(data), {}, {}};
  g_object_set_data_full(G_OBJECT(page), STATE_KEY, state, &delete_page_state);
  g_signal_connect(page, "send-request", signal_callback(&on_send_request), state);
  g_signal_connect(page, "notify::uri", signal_callback(&on_uri_changed), state);
  g_signal_connect(page, "document-loaded", signal_callback(&on_document_loaded), state);
  g_signal_connect(page, "user-message-received", signal_callback(&on_user_message), state);
}

void delete_extension_state(gpointer data) {
  delete static_cast<ExtensionState*>(data);
}

}  // namespace
}  // namespace shell::gtk

// Called by WebKit when it loads the extension into a new web process. `data` is the address of
// the program's navigation server.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  using namespace shell::gtk;
  auto state = std::make_unique<ExtensionState>();
  state->world = GObjectPtr<WebKitScriptWorld>::adopt(webkit_script_world_new());
  GVariant* address = const_cast<GVariant*>(data);
  if (address != nullptr && g_variant_is_of_type(address, G_VARIANT_TYPE_STRING)) {
    GErrorPtr error;
    state->program = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        g_variant_get_string(address, nullptr), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT,
        nullptr, nullptr, error.out()));
    if (!state->program) {
      g_printerr("vantrel-desktop: the web process cannot reach the program: %s\n",
                 error.get()->message);
    }
  }
  ExtensionState* raw = state.release();
  g_object_set_data_full(G_OBJECT(extension), STATE_KEY, raw, &delete_extension_state);
  g_signal_connect(extension, "page-created", signal_callback(&on_page_created), raw);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   signal_callback(&on_window_object_cleared), nullptr);
}
