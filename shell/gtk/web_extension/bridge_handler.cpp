#include "bridge_handler.hpp"

#include <memory>
#include <string_view>

#include "bridge_message.hpp"
#include "embedded/bridge_handler_script.hpp"
#include "gobject_ptr.hpp"

namespace shell::gtk {
namespace {

/// The document `frame` shows now, as its window in the page's script world holds it (a property
/// the page can neither change nor replace); null for a frame that has none.
GObjectPtr<JSCValue> frame_document(WebKitFrame* frame) {
  const auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context(frame));
  if (!context) {
    return {};
  }
  const auto window = GObjectPtr<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
  auto document =
      GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(window.get(), "document"));
  if (!jsc_value_is_object(document.get())) {
    return {};
  }
  return document;
}

/// What one frame's handler needs: its frame, the document it was installed for, and the page to
/// send through while it lives. The document is held weakly, as it is kept by the very window
/// that keeps this handler.
struct Sender {
  GObjectPtr<WebKitFrame> frame;
  GObjectPtr<JSCWeakValue> document;
  GWeakRef page;

  Sender(WebKitWebPage* owner, WebKitFrame* of, JSCValue* shown)
      : frame(GObjectPtr<WebKitFrame>::retain(of)),
        document(GObjectPtr<JSCWeakValue>::adopt(jsc_weak_value_new(shown))) {
    g_weak_ref_init(&page, owner);
  }
  ~Sender() { g_weak_ref_clear(&page); }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  /// Whether the frame still shows the document this handler was installed for. Another frame may
  /// keep a reference to the handler after the frame went on to another document, which may be
  /// of another origin, or run no script and so have got no handler of its own.
  bool document_is_shown() const {
    const auto installed_for =
        GObjectPtr<JSCValue>::adopt(jsc_weak_value_get_value(document.get()));
    // The page's world has one wrapper per object, and the frame's document is the installed
    // one exactly when the two wrappers are one.
    return installed_for && installed_for.get() == frame_document(frame.get()).get();
  }
};

/// One message on its way: the promise's two ends.
struct Pending {
  GObjectPtr<JSCValue> resolve;
  GObjectPtr<JSCValue> reject;
};

void settle(JSCValue* function, const char* text) {
  const auto result = GObjectPtr<JSCValue>::adopt(
      jsc_value_function_call(function, G_TYPE_STRING, text, G_TYPE_NONE));
}

void on_reply(GObject* page, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GErrorPtr error;
  const auto reply = GObjectPtr<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, error.out()));
  GVariant* parameters = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
    settle(pending->reject.get(), error ? error.get()->message : "The page bridge got no answer");
    return;
  }
  settle(pending->resolve.get(), g_variant_get_string(parameters, nullptr));
}

// The handler's `post(text, resolve, reject)`.
void post(const char* text, JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* sender = static_cast<Sender*>(data);
  const auto page =
      GObjectPtr<WebKitWebPage>::adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&sender->page)));
  if (!page) {
    settle(reject, "The page bridge is not available in this frame");
    return;
  }
  if (!sender->document_is_shown()) {
    settle(reject, "The page bridge's handler belongs to a document its frame no longer shows");
    return;
  }
  // The frame shows the document that posted, so the frame's URL is that document's, with the
  // changes it made in place (history.pushState, document.open). GVariant strings must be UTF-8;
  // JSC gives UTF-8 with unpaired surrogates replaced, but a message that is not UTF-8 is sent
  // mended rather than not at all.
  const char* url = webkit_frame_get_uri(sender->frame.get());
  const GLibPtr<gchar, &g_free> sender_url(g_utf8_make_valid(url != nullptr ? url : "", -1));
  const GLibPtr<gchar, &g_free> message(g_utf8_make_valid(text != nullptr ? text : "", -1));
  auto* pending =
      new Pending{GObjectPtr<JSCValue>::retain(resolve), GObjectPtr<JSCValue>::retain(reject)};
  webkit_web_page_send_message_to_view(
      page.get(),
      webkit_user_message_new(BRIDGE_MESSAGE,
                              g_variant_new("(ss)", sender_url.get(), message.get())),
      nullptr, &on_reply, pending);
}

// JavaScriptCore lets go of the handler while it collects garbage, maybe in the same collection
// that takes the document the Sender watches, whose weak reference it then clears through the
// very JSCWeakValue: freed here, that object would be told of it after its end. So the Sender
// goes once the collection is over, from the main loop.
void delete_sender(gpointer data) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer sender) {
        delete static_cast<Sender*>(sender);
        return G_SOURCE_REMOVE;
      },
      data, nullptr);
}

}  // namespace

void install_bridge_handler(WebKitWebPage* page, WebKitFrame* frame) {
  const auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context(frame));
  const GObjectPtr<JSCValue> document = frame_document(frame);
  if (!document) {
    return;
  }
  const std::string_view script = embedded::bridge_handler_script_text();
  const auto install = GObjectPtr<JSCValue>::adopt(
      jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
  if (!jsc_value_is_function(install.get())) {
    return;
  }
  const auto send = GObjectPtr<JSCValue>::adopt(jsc_value_new_function(
      context.get(), nullptr, signal_callback(&post), new Sender(page, frame, document.get()),
      &delete_sender, G_TYPE_NONE, 3, G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  const auto result = GObjectPtr<JSCValue>::adopt(
      jsc_value_function_call(install.get(), JSC_TYPE_VALUE, send.get(), G_TYPE_NONE));
}

}  // namespace shell::gtk
