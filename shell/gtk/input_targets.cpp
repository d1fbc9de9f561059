#include "input_targets.hpp"

#include <memory>

#include "user_input_message.hpp"

namespace shell::gtk {

/// One question on its way: what the answer needs to find its place, if it still has one.
struct InputTargets::Question {
  InputTargets* targets;  // valid while `cancellable` is not cancelled
  GObjectPtr<GCancellable> cancellable;
  std::uint64_t document;
  Clock::time_point asked_at;  // when the input was made
};

InputTargets::InputTargets(WebKitWebView* web_view)
    : web_view_(web_view), cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

InputTargets::~InputTargets() {
  g_cancellable_cancel(cancellable_.get());
}

void InputTargets::pointer_pressed(double x, double y) {
  // The page's viewport counts in CSS pixels, which the page's zoom scales.
  const double zoom = web_view_ != nullptr ? webkit_web_view_get_zoom_level(web_view_) : 1.0;
  ask(true, x / (zoom > 0 ? zoom : 1.0), y / (zoom > 0 ? zoom : 1.0));
}

void InputTargets::key_pressed() {
  ask(false, 0, 0);
}

void InputTargets::page_committed() {
  ++document_;
  last_.reset();
  elsewhere_at_.reset();
  frame_of_another_origin_ = false;
}

void InputTargets::web_view_gone() {
  web_view_ = nullptr;
  g_cancellable_cancel(cancellable_.get());
}

void InputTargets::ask(bool pointer, double x, double y) {
  if (web_view_ == nullptr) {
    return;
  }
  auto* question = new Question{this, GObjectPtr<GCancellable>::retain(cancellable_.get()),
                                document_, Clock::now()};
  webkit_web_view_send_message_to_page(
      web_view_,
      webkit_user_message_new(INPUT_TARGET_MESSAGE,
                              g_variant_new("(bdd)", pointer ? TRUE : FALSE, x, y)),
      cancellable_.get(), &InputTargets::on_reply, question);
}

void InputTargets::on_reply(GObject* web_view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Question> question(static_cast<Question*>(data));
  GErrorPtr error;
  const auto reply = GObjectPtr<WebKitUserMessage>::adopt(
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(web_view), result, error.out()));
  if (g_cancellable_is_cancelled(question->cancellable.get()) != FALSE) {
    return;  // the window is gone, or its web view
  }
  InputTargets& targets = *question->targets;
  if (question->document != targets.document_) {
    return;
  }
  // No answer (the web process ended, say) leaves the input's place unknown.
  Target target;
  GVariant* parameters = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bs)"))) {
    gboolean page_document = FALSE;
    const gchar* origin = nullptr;
    g_variant_get(parameters, "(b&s)", &page_document, &origin);
    const auto parsed = url::parse(origin);
    if (parsed) {
      target = Target{page_document != FALSE, parsed.value().origin()};
    }
  }
  if (!target.page_document &&
      (!targets.elsewhere_at_ || *targets.elsewhere_at_ < question->asked_at)) {
    targets.elsewhere_at_ = question->asked_at;
  }
  targets.last_ = std::move(target);
}

std::optional<url::Origin> InputTargets::requester(const url::Origin& page) const {
  if (!last_ || !last_->origin) {
    return std::nullopt;
  }
  if (last_->page_document && *last_->origin != page) {
    return std::nullopt;  // the page's document is not of the page's origin: it is changing
  }
  if (last_->page_document && recently_elsewhere()) {
    return std::nullopt;  // a frame may still use the input it had a moment ago
  }
  return last_->origin;
}

bool InputTargets::went_to_page(const url::Origin& page) const {
  return last_ && last_->page_document && last_->origin == page && !recently_elsewhere();
}

bool InputTargets::recently_elsewhere() const {
  return elsewhere_at_ && Clock::now() - *elsewhere_at_ <= ACTIVATION;
}

}  // namespace shell::gtk
