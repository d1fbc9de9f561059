// Where the user's input went in a window's page, as the web process extension answers for each
// button press, touch and key that the web view hands to the page (user_input_message.hpp).
//
// The question goes out before WebKit forwards the input, on the same channel to the same
// process, so the web process answers it before it handles the input, and so before anything the
// page does in answer to that input: a request that the input lets the page make reaches the
// program after the answer. An answer still awaited is therefore about an input that cannot have
// led to any request yet, and the last answer received is the one that counts. Only almost: a
// frame keeps the user's activation for a few seconds after its own input, and may use it after
// the user went on to the page's document. So the page's document is credited only when no input
// within that time went elsewhere.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "gobject_ptr.hpp"
#include "url/url.hpp"
#include "window_life.hpp"

namespace shell::gtk {

class InputTargets {
 public:
  /// Asks `web_view`'s page, which must outlive this object or tell it web_view_gone().
  explicit InputTargets(WebKitWebView* web_view);
  /// Answers still awaited are dropped.
  ~InputTargets();
  InputTargets(const InputTargets&) = delete;
  InputTargets& operator=(const InputTargets&) = delete;

  /// A button was pressed, or a touch began, at (`x`, `y`) of the web view, before WebKit has it.
  void pointer_pressed(double x, double y);
  /// A key is about to reach the page.
  void key_pressed();
  /// A new document replaced the page: input given to the old one is not the new one's.
  void page_committed();
  /// The page's document has a frame of another origin (FRAME_OF_ANOTHER_ORIGIN_MESSAGE).
  void frame_of_another_origin_seen() { frame_of_another_origin_ = true; }
  /// The web view is gone: nothing more is asked.
  void web_view_gone();

  /// The origin a request that only the user's input allows is put in the name of, for the page
  /// of origin `page`: the page's when the last input went to its own document, the frame's when
  /// it went to a frame; nullopt (the request is refused) when no input of the document was
  /// answered for or where it went is not known.
  std::optional<url::Origin> requester(const url::Origin& page) const;
  /// Whether the last input went to the page's own document, of origin `page`.
  bool went_to_page(const url::Origin& page) const;
  /// Whether a print() now may be the page's own: the last input went to the page's document, of
  /// origin `page`, and no frame of another origin could have made the call instead (WebKitGTK
  /// does not say which frame calls print()).
  bool page_may_print(const url::Origin& page) const {
    return went_to_page(page) && !frame_of_another_origin_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  /// How long an input lets a document make requests that need it.
  static constexpr Clock::duration ACTIVATION = WindowLife::USER_ACTIVATION;

  /// Whether an input that went elsewhere than the page's document may still be used now.
  bool recently_elsewhere() const;

  /// Where one input went.
  struct Target {
    bool page_document = false;
    std::optional<url::Origin> origin;  // nullopt when not known
  };
  struct Question;

  static void on_reply(GObject* web_view, GAsyncResult* result, gpointer question);
  void ask(bool pointer, double x, double y);

  WebKitWebView* web_view_;  // nullptr once gone
  GObjectPtr<GCancellable> cancellable_;
  std::uint64_t document_ = 0;  // counts the documents: answers about an earlier one are dropped
  std::optional<Target> last_;  // where the last input answered for went in this document
  // When the last input that went elsewhere than the page's own document was made.
  std::optional<Clock::time_point> elsewhere_at_;
  bool frame_of_another_origin_ = false;  // in this document
};

}  // namespace shell::gtk
