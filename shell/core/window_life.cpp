/*
 * Holds the rules that back ends consult for each window. A sliding count of failures decides when
 * web-view process endings stop being recovered, a flag with a deadline tracks the hung-page
 * prompt and its wait, input times gate hand-offs and printing, and a label list tells when the
 * last window is gone. Time comes only from the `now` the caller passes.
 */
#include "window_life.hpp"

#include <algorithm>
#include <utility>

namespace shell {

// Failures aged a full period drop out, then this one counts even when it exceeds the budget; with
// 3 allowed per minute, failures at 0s, 10s and 20s pass and a fourth at 30s fails.
bool FailureBudget::spend(Clock::time_point now) {
  while (!failures_.empty() && now - failures_.front() >= period_) {
    failures_.pop_front();
  }
  failures_.push_back(now);
  return failures_.size() <= allowed_;
}

WindowLife::WindowLife(WindowLayout layout)
    : layout_(std::move(layout)), full_screen_(layout_.full_screen) {}

CloseAction WindowLife::close_requested(CloseSource source) const {
  // A page may take itself away, never the user's window.
  return source == CloseSource::page ? CloseAction::remove_web_view : CloseAction::close_window;
}

std::optional<FatalReport> WindowLife::web_process_ended(Clock::time_point now,
                                                         std::string_view why,
                                                         ProcessEnding ending) {
  // A prompt about the old page means nothing for the new one.
  hang_prompt_shown_ = false;
  waiting_until_.reset();
  // An ending on request skips spend, so it never uses up the budget.
  if (ending == ProcessEnding::on_request || process_endings_.spend(now)) {
    return std::nullopt;
  }
  return FatalReport{
      .message = "the web view's processes keep ending: more than three times within a minute",
      .description = std::string(why),
  };
}

HangDecision WindowLife::page_unresponsive(Clock::time_point now) {
  if (hang_prompt_shown_) {
    return {};
  }
  // During a wait, a report 2s into the 5s wait asks again after the 3s left.
  if (waiting_until_ && now < *waiting_until_) {
    return HangDecision{.ask_again_after = *waiting_until_ - now};
  }
  waiting_until_.reset();
  hang_prompt_shown_ = true;
  return HangDecision{.prompt = HangPrompt::show};
}

HangDecision WindowLife::page_responsive() {
  waiting_until_.reset();
  // The prompt is hidden only when it was up; clearing the flag also turns a later hang_answered
  // into a no-op.
  if (!std::exchange(hang_prompt_shown_, false)) {
    return {};
  }
  return HangDecision{.prompt = HangPrompt::hide};
}

HangDecision WindowLife::hang_answered(HangAnswer answer, Clock::time_point now) {
  if (!std::exchange(hang_prompt_shown_, false)) {
    return {};  // the page answered before the user did
  }
  if (answer == HangAnswer::reload) {
    waiting_until_.reset();
    return HangDecision{.prompt = HangPrompt::hide, .reload = true};
  }
  // The flag stays cleared, so the first report after HANG_WAIT shows the prompt again.
  waiting_until_ = now + HANG_WAIT;
  return HangDecision{.prompt = HangPrompt::hide, .ask_again_after = HANG_WAIT};
}

void WindowLife::user_input(Clock::time_point now) {
  unused_input_ = now;
  last_input_ = now;
}

bool WindowLife::take_hand_off(Clock::time_point now, bool user_initiated) {
  // The check now >= last input keeps the subtraction from going negative; without recent input,
  // only the first call per document returns true.
  if (user_initiated ||
      (last_input_ && now >= *last_input_ && now - *last_input_ <= USER_ACTIVATION)) {
    return true;
  }
  return !std::exchange(unprompted_hand_off_taken_, true);
}

bool WindowLife::page_print_requested(Clock::time_point now) {
  // The input is consumed whether or not it is recent enough, so one click allows at most one
  // print.
  const std::optional<Clock::time_point> input = std::exchange(unused_input_, std::nullopt);
  return input && now >= *input && now - *input <= USER_ACTIVATION;
}

std::optional<bool> WindowLife::full_screen_changed(bool page_full_screen) {
  if (page_full_screen == full_screen_) {
    return std::nullopt;
  }
  full_screen_ = page_full_screen;
  return full_screen_;
}

void WindowSet::created(std::string label) {
  labels_.push_back(std::move(label));
}

std::optional<int> WindowSet::destroyed(std::string_view label) {
  const auto found = std::find(labels_.begin(), labels_.end(), label);
  if (found == labels_.end()) {
    return std::nullopt;  // reported twice, or never created: not a reason to end
  }
  labels_.erase(found);
  if (!labels_.empty()) {
    return std::nullopt;
  }
  return 0;
}

}  // namespace shell
