/*
 * Turns the web view's permission requests into answers. requested_permissions maps each WebKit
 * request type to the kinds it asks for. request() denies a request without a usable origin,
 * answers from the store what was answered before, and queues the rest. The queue shows one
 * question at a time in an info bar packed into `column`; its buttons respond only after
 * ARMING_DELAY, and after each answer QUESTION_PAUSE passes before settle_waiting answers what the
 * store now decides and shows the next. A new page, the web view's end and destruction deny all
 * that still waits, and query_state answers Permissions API queries from the same store without
 * asking.
 */
#include "permission_prompt.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "permission_text.hpp"
#include "url/url.hpp"

namespace shell::gtk {
namespace {

constexpr const char* ALLOW_LABEL = "Allow";
constexpr const char* BLOCK_LABEL = "Block";
// GtkInfoBar turns Escape pressed inside the bar into a CANCEL response, so Block is CANCEL.
constexpr int ALLOW_RESPONSE = GTK_RESPONSE_ACCEPT;
constexpr int BLOCK_RESPONSE = GTK_RESPONSE_CANCEL;

// Gives the kinds a request asks for, with the key system's name or the requesting domain as extra
// detail. It gives nullopt for an unhandled request type, for a media request naming neither
// camera nor microphone, and for a data access request without a domain; request() denies each of
// these.
std::optional<RequestedPermissions> requested_permissions(WebKitPermissionRequest* request) {
  using enum PermissionKind;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    return RequestedPermissions{{notifications}, {}};
  }
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // A display capture request counts as display_capture alone, whatever video or audio flags it
    // carries.
    if (webkit_user_media_permission_is_for_display_device(media) != FALSE) {
      return RequestedPermissions{{display_capture}, {}};
    }
    RequestedPermissions devices;
    if (webkit_user_media_permission_is_for_video_device(media) != FALSE) {
      devices.kinds.push_back(camera);
    }
    if (webkit_user_media_permission_is_for_audio_device(media) != FALSE) {
      devices.kinds.push_back(microphone);
    }
    // A request for both camera and microphone becomes one entry with two kinds, asked and
    // answered as one question.
    return devices.kinds.empty() ? std::nullopt : std::optional(std::move(devices));
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    return RequestedPermissions{{geolocation}, {}};
  }
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    return RequestedPermissions{{clipboard_read}, {}};
  }
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
    return RequestedPermissions{{pointer_lock}, {}};
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    return RequestedPermissions{{device_info}, {}};
  }
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    const gchar* key_system = webkit_media_key_system_permission_get_name(
        WEBKIT_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request));
    return RequestedPermissions{{media_key_system}, key_system != nullptr ? key_system : ""};
  }
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    const gchar* domain = webkit_website_data_access_permission_request_get_requesting_domain(
        WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request));
    if (domain == nullptr || *domain == '\0') {
      return std::nullopt;
    }
    return RequestedPermissions{{website_data_access}, domain};
  }
  return std::nullopt;
}

// Kinds that only a document with the user's activation asks for.
bool needs_user_activation(const RequestedPermissions& permissions) {
  // For these, request() asks input_targets_ for the requesting origin instead of taking the
  // page's.
  return std::any_of(permissions.kinds.begin(), permissions.kinds.end(), [](PermissionKind kind) {
    return kind == PermissionKind::pointer_lock || kind == PermissionKind::clipboard_read;
  });
}

std::optional<url::Origin> origin_of(const gchar* address) {
  if (address == nullptr) {
    return std::nullopt;
  }
  auto parsed = url::parse(address);
  if (!parsed) {
    return std::nullopt;
  }
  return parsed.value().origin();
}

// Any stored state other than granted or denied, prompt included, reaches WebKit as PROMPT.
WebKitPermissionState webkit_state(PermissionState state) {
  switch (state) {
    case PermissionState::granted:
      return WEBKIT_PERMISSION_STATE_GRANTED;
    case PermissionState::denied:
      return WEBKIT_PERMISSION_STATE_DENIED;
    case PermissionState::prompt:
      break;
  }
  return WEBKIT_PERMISSION_STATE_PROMPT;
}

void answer(WebKitPermissionRequest* request, bool granted) {
  if (granted) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

}  // namespace

PermissionPrompt::PermissionPrompt(GtkBox* column, WebKitWebView* web_view,
                                   std::shared_ptr<PermissionStore> store,
                                   const InputTargets& input_targets)
    : store_(std::move(store)), web_view_(web_view), input_targets_(input_targets) {
  GtkWidget* bar = gtk_info_bar_new();
  // bar_ holds a reference of its own, which the destructor and every later call use.
  bar_ = GObjectPtr<GtkWidget>::retain(bar);
  GtkInfoBar* info_bar = GTK_INFO_BAR(bar);
  gtk_info_bar_set_message_type(info_bar, GTK_MESSAGE_QUESTION);
  allow_ = gtk_info_bar_add_button(info_bar, ALLOW_LABEL, ALLOW_RESPONSE);
  block_ = gtk_info_bar_add_button(info_bar, BLOCK_LABEL, BLOCK_RESPONSE);
  // Neither a click nor Tab puts the keyboard on a button: a key meant for the page never
  // answers the question (focus_bar() is the way in).
  gtk_widget_set_can_focus(allow_, FALSE);
  gtk_widget_set_can_focus(block_, FALSE);
  GtkWidget* question = gtk_label_new(nullptr);
  question_ = GTK_LABEL(question);
  gtk_label_set_line_wrap(question_, TRUE);
  gtk_label_set_xalign(question_, 0.0F);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(info_bar)), question);
  gtk_widget_show(question);
  // Shown only while a request waits, whatever shows the window.
  gtk_widget_set_no_show_all(bar, TRUE);
  gtk_box_pack_start(column, bar, FALSE, FALSE, 0);

  // Disconnected in the destructor before block_all_unanswered hides the bar, so no response
  // reaches a half-destroyed prompt.
  g_signal_connect(bar, "response", signal_callback(&on_response), this);
}

PermissionPrompt::~PermissionPrompt() {
  g_signal_handlers_disconnect_by_data(bar_.get(), this);
  block_all_unanswered();
}

// Makes both responses insensitive and cancels a pending arming timer; with `rearm`, starts a
// fresh ARMING_DELAY timer after which on_armed makes them sensitive again, so a click or key
// already on its way cannot answer a question that just appeared.
void PermissionPrompt::disarm(bool rearm) {
  GtkInfoBar* bar = GTK_INFO_BAR(bar_.get());
  gtk_info_bar_set_response_sensitive(bar, ALLOW_RESPONSE, FALSE);
  gtk_info_bar_set_response_sensitive(bar, BLOCK_RESPONSE, FALSE);
  if (arming_source_ != 0) {
    g_source_remove(std::exchange(arming_source_, 0));
  }
  if (rearm) {
    arming_source_ =
        g_timeout_add(static_cast<guint>(ARMING_DELAY.count()), &PermissionPrompt::on_armed, this);
  }
}

gboolean PermissionPrompt::on_armed(gpointer self) {
  auto* prompt = static_cast<PermissionPrompt*>(self);
  // Cleared first: returning G_SOURCE_REMOVE ends this source, and a later disarm must not remove
  // it again.
  prompt->arming_source_ = 0;
  GtkInfoBar* bar = GTK_INFO_BAR(prompt->bar_.get());
  gtk_info_bar_set_response_sensitive(bar, ALLOW_RESPONSE, TRUE);
  gtk_info_bar_set_response_sensitive(bar, BLOCK_RESPONSE, TRUE);
  return G_SOURCE_REMOVE;
}

void PermissionPrompt::window_activated(bool active) {
  // A click that activates the window was aimed at something else; the question counts its time
  // on show again from here.
  if (active && gtk_widget_get_visible(bar_.get()) != FALSE) {
    disarm(true);
  }
}

bool PermissionPrompt::focus_bar() {
  // Returns false, taking no focus, when no question shows.
  if (waiting_.empty() || gtk_widget_get_visible(bar_.get()) == FALSE) {
    return false;
  }
  // Buttons take focus only from here until hide_bar; Block gets it, so a key pressed at once
  // refuses rather than allows.
  gtk_widget_set_can_focus(allow_, TRUE);
  gtk_widget_set_can_focus(block_, TRUE);
  gtk_widget_grab_focus(block_);
  return true;
}

void PermissionPrompt::hide_bar() {
  // Read before hiding, since hiding takes focus from the buttons; focus returns to the page only
  // if the bar had it.
  const bool had_focus =
      gtk_widget_has_focus(allow_) != FALSE || gtk_widget_has_focus(block_) != FALSE;
  gtk_widget_set_can_focus(allow_, FALSE);
  gtk_widget_set_can_focus(block_, FALSE);
  gtk_widget_hide(bar_.get());
  disarm(false);
  if (had_focus && web_view_ != nullptr) {
    gtk_widget_grab_focus(GTK_WIDGET(web_view_));
  }
}

gboolean PermissionPrompt::on_pause_over(gpointer self) {
  auto* prompt = static_cast<PermissionPrompt*>(self);
  prompt->pause_source_ = 0;
  // Answers what the last answer decided, then shows the next question or keeps the bar hidden.
  prompt->settle_waiting();
  return G_SOURCE_REMOVE;
}

// Who asks: see the header.
bool PermissionPrompt::request(WebKitPermissionRequest* request) {
  std::optional<RequestedPermissions> permissions = requested_permissions(request);
  std::optional<url::Origin> page =
      origin_of(web_view_ != nullptr ? webkit_web_view_get_uri(web_view_) : nullptr);
  std::optional<url::Origin> requester = page;
  if (permissions && page && needs_user_activation(*permissions)) {
    requester = input_targets_.requester(*page);
  }
  // An opaque origin has no name to show or to remember an answer under.
  if (!permissions || !page || page->is_opaque() || !requester || requester->is_opaque()) {
    webkit_permission_request_deny(request);
    return true;
  }
  // Answered at once when the store already decides it for the requester's origin.
  const PermissionState state = store_->state(*requester, *permissions);
  if (state != PermissionState::prompt) {
    answer(request, state == PermissionState::granted);  // asked and answered before
    return true;
  }
  waiting_.push_back(Waiting{GObjectPtr<WebKitPermissionRequest>::retain(request),
                             std::move(*requester), std::move(*page), std::move(*permissions)});
  // Only the first waiting request shows at once; later ones wait behind it, and while a pause
  // runs, on_pause_over shows the next instead.
  if (waiting_.size() == 1 && pause_source_ == 0) {
    show_first();
  }
  return true;
}

// Judged by the page's origin alone, as DesktopNotifications counts a frame's and a worker's
// notifications against their page's origin.
bool PermissionPrompt::page_may_notify() const {
  const std::optional<url::Origin> page =
      origin_of(web_view_ != nullptr ? webkit_web_view_get_uri(web_view_) : nullptr);
  return page &&
         store_->state(*page, {{PermissionKind::notifications}, {}}) == PermissionState::granted;
}

bool PermissionPrompt::page_waits_for_answer() const {
  // True while a clipboard read request waits for the user.
  return std::any_of(waiting_.begin(), waiting_.end(), [](const Waiting& waiting) {
    return WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(waiting.request.get()) != FALSE;
  });
}

bool PermissionPrompt::query_state(WebKitPermissionStateQuery* query) {
  const std::optional<PermissionKind> kind =
      permission_kind_for_query(webkit_permission_state_query_get_name(query));
  if (!kind) {
    return false;  // not ours to answer: WebKit answers "prompt"
  }
  const GLibPtr<gchar, &g_free> origin_text(
      webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query)));
  // An origin text that does not parse answers prompt.
  const std::optional<url::Origin> origin = origin_of(origin_text.get());
  const PermissionState state =
      origin ? store_->state(*origin, {{*kind}, {}}) : PermissionState::prompt;
  webkit_permission_state_query_finish(query, webkit_state(state));
  return true;
}

void PermissionPrompt::page_committed() {
  // Questions of the old page do not carry over to the new one: each still waiting is denied.
  block_all_unanswered();
}

void PermissionPrompt::web_view_gone() {
  // Cleared first so hide_bar gives the focus to no web view that is gone.
  web_view_ = nullptr;
  block_all_unanswered();
}

void PermissionPrompt::on_response(GtkInfoBar* /*bar*/, gint response, gpointer self) {
  auto* prompt = static_cast<PermissionPrompt*>(self);
  // Any other response leaves the question showing.
  if (response == ALLOW_RESPONSE) {
    prompt->answer_shown(true);
  } else if (response == BLOCK_RESPONSE) {
    prompt->answer_shown(false);
  }
}

bool PermissionPrompt::escape_pressed(GtkWidget* focus) {
  // Escape blocks wherever the keyboard focus is, the page included; only a text field of the
  // window's own (the find bar's) keeps its Escape, which closes it.
  if (waiting_.empty() || (focus != nullptr && GTK_IS_ENTRY(focus))) {
    return false;
  }
  answer_shown(false);
  return true;
}

void PermissionPrompt::answer_shown(bool granted) {
  if (waiting_.empty()) {
    return;
  }
  // The front request is the one the bar shows. The answer is remembered under the requester's
  // origin; a failed save is reported, and the request is answered anyway.
  Waiting shown = std::move(waiting_.front());
  waiting_.pop_front();
  if (const auto problem = store_->remember(shown.origin, shown.permissions, granted)) {
    g_printerr(
        "vantrel-desktop: the answer holds until the program ends, as it could not be "
        "saved: %s\n",
        problem->c_str());
  }
  answer(shown.request.get(), granted);
  hide_bar();
  // Starts the pause only if none runs; until on_pause_over no question shows, and request() only
  // queues.
  if (pause_source_ == 0) {
    pause_source_ = g_timeout_add(static_cast<guint>(QUESTION_PAUSE.count()),
                                  &PermissionPrompt::on_pause_over, this);
  }
}

void PermissionPrompt::block_all_unanswered() {
  // Waiting_ is emptied and the pause cancelled before the denials, so nothing waits or shows
  // while they run.
  std::deque<Waiting> unanswered = std::exchange(waiting_, {});
  if (pause_source_ != 0) {
    g_source_remove(std::exchange(pause_source_, 0));
  }
  hide_bar();
  for (const Waiting& waiting : unanswered) {
    webkit_permission_request_deny(waiting.request.get());
  }
}

void PermissionPrompt::settle_waiting() {
  std::deque<Waiting> undecided;
  while (!waiting_.empty()) {
    Waiting waiting = std::move(waiting_.front());
    waiting_.pop_front();
    // One answer can settle several requests: one queued behind it that the store now decides,
    // such as the same origin asking again for the same kinds, is answered here without a
    // question.
    const PermissionState state = store_->state(waiting.origin, waiting.permissions);
    if (state == PermissionState::prompt) {
      undecided.push_back(std::move(waiting));
    } else {
      answer(waiting.request.get(), state == PermissionState::granted);
    }
  }
  waiting_ = std::move(undecided);
  show_first();
}

void PermissionPrompt::show_first() {
  if (waiting_.empty()) {
    hide_bar();
    return;
  }
  const Waiting& shown = waiting_.front();
  const std::string page = shown.page.serialize();
  const std::string requester = shown.origin.serialize();
  gtk_label_set_text(
      question_,
      permission_question(requester, shown.permissions, requester != page ? page : "").c_str());
  disarm(true);  // each question waits its own time on show
  gtk_widget_show(bar_.get());
}

}  // namespace shell::gtk
