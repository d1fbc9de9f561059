// What becomes of a window after it has been created: the core decides, every back end applies.
// A back end reports each event of a window to its WindowLife and carries out the answer; it keeps
// no rule of its own about recovering, prompting, full screen, closing or quitting.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window_layout.hpp"

namespace shell {

/// A report that ends the program (see shell/fatal.hpp): message, then ": " and the description
/// when there is one.
struct FatalReport {
  std::string message;
  std::string description;

  friend bool operator==(const FatalReport&, const FatalReport&) = default;
};

/// Counts failures in a sliding window of time. Recovering from a failure is worth it a few times;
/// a web view that keeps failing would otherwise restart for ever.
class FailureBudget {
 public:
  using Clock = std::chrono::steady_clock;

  FailureBudget(std::size_t allowed, Clock::duration period) : allowed_(allowed), period_(period) {}

  /// Records a failure at `now`; false once more than `allowed` failures fall within `period`.
  bool spend(Clock::time_point now);

 private:
  std::size_t allowed_;
  Clock::duration period_;
  std::deque<Clock::time_point> failures_;
};

/// Who asks a window to close.
enum class CloseSource : std::uint8_t {
  user,  // the title bar's close button, Alt+F4, the window manager
  page,  // the page, through window.close()
};

/// What closing means for the window.
enum class CloseAction : std::uint8_t {
  close_window,    // the window goes, with its web view
  remove_web_view  // the web view goes; the window stays, empty, until the user closes it
};

/// Why a process of the web view ended.
enum class ProcessEnding : std::uint8_t {
  failure,     // it crashed, ran out of memory, or was killed
  on_request,  // the back end ended it, to carry out a reload of a hung page
};

/// The hung-page prompt ("Wait" / "Reload") as the back end should show it after an event.
enum class HangPrompt : std::uint8_t {
  unchanged,
  show,
  hide,
};

/// The user's answer to the hung-page prompt.
enum class HangAnswer : std::uint8_t { wait, reload };

struct HangDecision {
  HangPrompt prompt = HangPrompt::unchanged;
  /// Load the page again; a back end whose web view cannot reload a page that hangs ends the
  /// page's process first (and reports that ending as ProcessEnding::on_request).
  bool reload = false;
  /// Report the page's state again after this long if it is still unresponsive then (for web
  /// views that report a hang once rather than repeatedly); nullopt: no report is needed.
  std::optional<std::chrono::steady_clock::duration> ask_again_after;

  friend bool operator==(const HangDecision&, const HangDecision&) = default;
};

class WindowLife {
 public:
  using Clock = std::chrono::steady_clock;

  /// How often the web view's processes may end before the program stops recovering them: three
  /// recoveries within a minute; the fourth ending is fatal.
  static constexpr std::size_t PROCESS_RECOVERIES = 3;
  static constexpr Clock::duration PROCESS_RECOVERY_PERIOD = std::chrono::minutes(1);
  /// How long "Wait" on the hung-page prompt waits before the page is judged again.
  static constexpr Clock::duration HANG_WAIT = std::chrono::seconds(5);
  /// How long after the user's input a page's request counts as following it (HTML's transient
  /// activation, as browsers time it).
  static constexpr Clock::duration USER_ACTIVATION = std::chrono::seconds(5);

  explicit WindowLife(WindowLayout layout);

  /// The placement, size, state and flags to create the window with.
  const WindowLayout& layout() const { return layout_; }

  CloseAction close_requested(CloseSource source) const;

  /// A process of the web view ended (`why`: "it crashed", "it ran out of memory", ...): nullopt to
  /// recover (make the web view anew or reload the page it showed), or the report that ends the
  /// program when the processes keep ending. An ending on request is recovered from and does not
  /// count as a failure.
  std::optional<FatalReport> web_process_ended(Clock::time_point now, std::string_view why,
                                               ProcessEnding ending = ProcessEnding::failure);

  /// The web view says the page does not answer (again); it may say so repeatedly while it hangs.
  HangDecision page_unresponsive(Clock::time_point now);
  /// The web view says the page answers again.
  HangDecision page_responsive();
  /// The user answered the hung-page prompt.
  HangDecision hang_answered(HangAnswer answer, Clock::time_point now);
  bool hang_prompt_shown() const { return hang_prompt_shown_; }

  /// The user pressed a key or a mouse button in the page.
  void user_input(Clock::time_point now);
  /// A new document replaced the page: input given to the old one is not the new one's, and the
  /// new one has a hand-off of its own (take_hand_off).
  void page_committed() {
    unused_input_.reset();
    unprompted_hand_off_taken_ = false;
  }
  /// A refused navigation would open another program (the browser, the mail client): whether it
  /// may, as a browser's pop-up blocker decides. One that follows the user's input, by the web
  /// view's word (`user_initiated`) or by the window's own record of input within
  /// USER_ACTIVATION, always may. Without input, a page and its frames get one hand-off per
  /// document: enough for a page that sends the user on by itself once, and no way to open the
  /// browser again and again from a loop.
  bool take_hand_off(Clock::time_point now, bool user_initiated);
  /// The page asks to print (window.print(), from any of its frames): true to open the print
  /// dialog, when the user's input came within USER_ACTIVATION and no earlier print took that
  /// input already; a page cannot print on its own, nor print again and again on one click.
  bool page_print_requested(Clock::time_point now);

  /// The page's full-screen state changed to `page_full_screen`: the window's new full-screen
  /// state, or nullopt when the window is already in it.
  std::optional<bool> full_screen_changed(bool page_full_screen);
  bool full_screen() const { return full_screen_; }

 private:
  WindowLayout layout_;
  FailureBudget process_endings_{PROCESS_RECOVERIES, PROCESS_RECOVERY_PERIOD};
  bool hang_prompt_shown_ = false;
  // The user chose "Wait": reports of the same hang before this time do not ask again.
  std::optional<Clock::time_point> waiting_until_;
  bool full_screen_;
  // The user's last input that no print has taken yet.
  std::optional<Clock::time_point> unused_input_;
  // The user's last input.
  std::optional<Clock::time_point> last_input_;
  // The document shown has had its hand-off without the user's input.
  bool unprompted_hand_off_taken_ = false;
};

/// The program's windows, by label: the program ends when the last one is gone.
class WindowSet {
 public:
  void created(std::string label);
  /// The window labelled `label` was destroyed: the exit status to end the program with when it
  /// was the last, else nullopt.
  std::optional<int> destroyed(std::string_view label);
  std::size_t size() const { return labels_.size(); }

 private:
  std::vector<std::string> labels_;
};

}  // namespace shell
