#include "input_target.hpp"

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "embedded/input_target_script.hpp"
#include "gobject_ptr.hpp"
#include "user_input_message.hpp"

namespace shell::gtk {
namespace {

constexpr const char* STATE_KEY = "vantrel-input-target";
// Frames nest no deeper than this in any page a user works in; deeper, the input's place is
// taken as unknown.
constexpr int MAX_DEPTH = 32;
constexpr std::string_view UNKNOWN = "unknown";

/// Observes a frame without keeping it: WebKit lets go of a frame's object when the frame goes,
/// and a kept one would outlive the frame it speaks for.
class WeakFrame {
 public:
  explicit WeakFrame(WebKitFrame* frame) { g_weak_ref_init(&ref_, frame); }
  ~WeakFrame() { g_weak_ref_clear(&ref_); }
  WeakFrame(const WeakFrame&) = delete;
  WeakFrame& operator=(const WeakFrame&) = delete;

  /// The frame, held for the caller, or nothing once it is gone.
  GObjectPtr<WebKitFrame> get() {
    return GObjectPtr<WebKitFrame>::adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&ref_)));
  }

 private:
  GWeakRef ref_;
};

/// What the extension keeps per page: its script world, and the frames that have had a document.
struct InputFrames {
  GObjectPtr<WebKitScriptWorld> world;
  std::vector<std::unique_ptr<WeakFrame>> frames;
  std::unique_ptr<WeakFrame> main_frame;
  // The program has heard that the main frame's document has a frame of another origin.
  bool told_of_another_origin = false;
};

/// The serialized origin of `frame`'s document, as the extension's `world` sees it (a frame that
/// inherits its parent's origin, about:blank or srcdoc, has that origin; an opaque one is "null").
std::string origin_of(WebKitFrame* frame, WebKitScriptWorld* world) {
  const auto context =
      GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  const auto origin =
      GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), "self.origin", -1));
  if (!jsc_value_is_string(origin.get())) {
    return "null";
  }
  const GLibPtr<char, &g_free> text(jsc_value_to_string(origin.get()));
  return text.get();
}

/// Where an input goes, as told to the program.
struct Target {
  bool page_document = false;
  std::string origin;  // empty when not known
};

/// Asks `question` (input_target.js) of `frame`'s document in `world`; the answer, or "unknown".
std::string ask(WebKitFrame* frame, WebKitScriptWorld* world, const char* question, double x = NAN,
                double y = NAN) {
  const auto context =
      GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  const std::string_view script = embedded::input_target_script_text();
  const auto questions = GObjectPtr<JSCValue>::adopt(
      jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
  if (!jsc_value_is_object(questions.get())) {
    jsc_context_clear_exception(context.get());
    return std::string(UNKNOWN);
  }
  const auto function =
      GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(questions.get(), question));
  const auto answer = GObjectPtr<JSCValue>::adopt(
      jsc_value_function_call(function.get(), G_TYPE_DOUBLE, x, G_TYPE_DOUBLE, y, G_TYPE_NONE));
  jsc_context_clear_exception(context.get());
  if (!jsc_value_is_string(answer.get())) {
    return std::string(UNKNOWN);
  }
  const GLibPtr<char, &g_free> text(jsc_value_to_string(answer.get()));
  return text.get();
}

/// The frame of the page at `path` (input_target.js's path()), or nothing.
GObjectPtr<WebKitFrame> frame_at(InputFrames& state, const std::string& path) {
  for (const auto& weak : state.frames) {
    auto frame = weak->get();
    if (frame && ask(frame.get(), state.world.get(), "path") == path) {
      return frame;
    }
  }
  return {};
}

/// Follows the input down from the main frame: into the frame the main document's hit test (or
/// keyboard focus) names, and on down, to the document that takes it.
Target find_target(InputFrames& state, bool pointer, double x, double y) {
  auto frame = state.main_frame ? state.main_frame->get() : GObjectPtr<WebKitFrame>();
  std::string path;
  for (int depth = 0; frame && depth < MAX_DEPTH; ++depth) {
    const std::string step =
        ask(frame.get(), state.world.get(), "target", pointer ? x : NAN, pointer ? y : NAN);
    if (step == "document") {
      const std::string origin = ask(frame.get(), state.world.get(), "origin");
      return origin == UNKNOWN ? Target{} : Target{depth == 0, origin};
    }
    // "frame <index> <x> <y>"
    std::istringstream words(step);
    std::string kind;
    std::string index;
    std::string inner_x;
    std::string inner_y;
    if (!(words >> kind >> index >> inner_x >> inner_y) || kind != "frame") {
      return {};
    }
    x = g_ascii_strtod(inner_x.c_str(), nullptr);
    y = g_ascii_strtod(inner_y.c_str(), nullptr);
    path += path.empty() ? index : " " + index;
    frame = frame_at(state, path);
  }
  return {};
}

gboolean on_user_message(WebKitWebPage* /*page*/, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), INPUT_TARGET_MESSAGE) != 0) {
    return FALSE;
  }
  GVariant* parameters = webkit_user_message_get_parameters(message);
  Target target;
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bdd)"))) {
    gboolean pointer = FALSE;
    double x = 0;
    double y = 0;
    g_variant_get(parameters, "(bdd)", &pointer, &x, &y);
    target = find_target(*static_cast<InputFrames*>(data), pointer != FALSE, x, y);
  }
  webkit_user_message_send_reply(
      message, webkit_user_message_new(INPUT_TARGET_MESSAGE,
                                       g_variant_new("(bs)", target.page_document ? TRUE : FALSE,
                                                     target.origin.c_str())));
  return TRUE;
}

void delete_state(gpointer data) {
  delete static_cast<InputFrames*>(data);
}

}  // namespace

void answer_input_targets(WebKitWebPage* page, WebKitScriptWorld* world) {
  auto* state = new InputFrames{GObjectPtr<WebKitScriptWorld>::retain(world), {}, {}};
  g_object_set_data_full(G_OBJECT(page), STATE_KEY, state, &delete_state);
  g_signal_connect(page, "user-message-received", signal_callback(&on_user_message), state);
}

void input_target_frame_seen(WebKitWebPage* page, WebKitFrame* frame) {
  auto* state = static_cast<InputFrames*>(g_object_get_data(G_OBJECT(page), STATE_KEY));
  if (state == nullptr) {
    return;
  }
  if (webkit_frame_is_main_frame(frame) != FALSE) {
    state->main_frame = std::make_unique<WeakFrame>(frame);
    state->told_of_another_origin = false;
  } else if (!state->told_of_another_origin && state->main_frame) {
    const auto main_frame = state->main_frame->get();
    const std::string origin = origin_of(frame, state->world.get());
    if (!main_frame || origin == "null" ||
        origin != origin_of(main_frame.get(), state->world.get())) {
      state->told_of_another_origin = true;
      webkit_web_page_send_message_to_view(
          page, webkit_user_message_new(FRAME_OF_ANOTHER_ORIGIN_MESSAGE, nullptr), nullptr, nullptr,
          nullptr);
    }
  }
  // The frames that are gone go from the list; a frame's later documents keep its entry.
  bool known = false;
  std::erase_if(state->frames, [&](const std::unique_ptr<WeakFrame>& weak) {
    const auto seen = weak->get();
    known = known || seen.get() == frame;
    return !seen;
  });
  if (!known) {
    state->frames.push_back(std::make_unique<WeakFrame>(frame));
  }
}

}  // namespace shell::gtk
