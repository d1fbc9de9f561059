// What the core decides for a window after it exists: recovering its web view, the hung-page
// prompt, full screen, closing, and when the program ends.
#include "window_life.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using shell::HangAnswer;
using shell::HangDecision;
using shell::HangPrompt;
using shell::WindowLife;
using std::chrono::seconds;

// A value-initialised time point. Every test states its times as offsets from it, so only the gaps
// between events matter.
const WindowLife::Clock::time_point START{};

// Only full_screen is set; every other field of the layout keeps its default. A WindowLife built
// with true starts in full screen, so a later report of true changes nothing.
WindowLife life(bool full_screen = false) {
  return WindowLife(shell::WindowLayout{.full_screen = full_screen});
}

// With three failures allowed per minute, failures at 0, 10 and 20 s all fit. A fourth at 59 s is
// still inside a minute of the first, so spend returns false.
TEST(FailureBudget, AllowsThreeFailuresWithinAMinute) {
  shell::FailureBudget budget(3, std::chrono::minutes(1));
  EXPECT_TRUE(budget.spend(START) && budget.spend(START + seconds(10)) &&
              budget.spend(START + seconds(20)));
  EXPECT_FALSE(budget.spend(START + seconds(59))) << "a fourth within the minute";

  shell::FailureBudget spread(3, std::chrono::minutes(1));
  // At 25 s apart, no minute holds more than three failures. For example, when the failure at 75 s
  // arrives, the one at 0 s is more than a minute old, so all ten are allowed.
  for (int failure = 0; failure < 10; ++failure) {
    EXPECT_TRUE(spread.spend(START + seconds(25 * failure))) << "every 25 s, failure " << failure;
  }
}

TEST(WindowLife, TheFourthProcessEndingWithinAMinuteIsFatal) {
  WindowLife window = life();
  // nullopt means the ending is survived. A FatalReport comes back only once the budget is spent.
  EXPECT_EQ(window.web_process_ended(START, "it crashed"), std::nullopt);
  EXPECT_EQ(window.web_process_ended(START + seconds(1), "it crashed"), std::nullopt);
  EXPECT_EQ(window.web_process_ended(START + seconds(2), "it crashed"), std::nullopt);
  // The fourth ending within a minute is fatal. Its report pairs a fixed summary with the reason
  // given for that fourth ending, not with any earlier reason.
  EXPECT_EQ(window.web_process_ended(START + seconds(3), "it ran out of memory"),
            (shell::FatalReport{
                "the web view's processes keep ending: more than three times within a minute",
                "it ran out of memory"}));
  // A minute after the first three, the budget is whole again.
  WindowLife later = life();
  for (int ending = 0; ending < 3; ++ending) {
    ASSERT_EQ(later.web_process_ended(START + seconds(ending), ""), std::nullopt);
  }
  // The endings are at 0, 1, 2 and 61 s. By 61 s the first is more than a minute old, so only
  // three fall inside the minute.
  EXPECT_EQ(later.web_process_ended(START + seconds(61), ""), std::nullopt);
}

TEST(WindowLife, EndingAHungPagesProcessToReloadItIsNoFailure) {
  WindowLife window = life();
  for (int ending = 0; ending < 3; ++ending) {
    ASSERT_EQ(window.web_process_ended(START + seconds(ending), "it crashed"), std::nullopt);
  }
  ASSERT_EQ(window.page_unresponsive(START + seconds(4)).prompt, HangPrompt::show);
  EXPECT_EQ(window.hang_answered(HangAnswer::reload, START + seconds(5)),
            (HangDecision{.prompt = HangPrompt::hide, .reload = true}));
  // Endings marked ProcessEnding::on_request are never fatal here, even five in a row right after
  // three crashes have filled the budget.
  for (int ending = 0; ending < 5; ++ending) {
    EXPECT_EQ(window.web_process_ended(START + seconds(6 + ending), "it was ended",
                                       shell::ProcessEnding::on_request),
              std::nullopt);
  }
  EXPECT_FALSE(window.hang_prompt_shown());
  // The failures still count: the next one within the minute is the fourth.
  EXPECT_TRUE(window.web_process_ended(START + seconds(20), "it crashed").has_value());
}

TEST(WindowLife, APagePrintsOncePerUserInputAndOnlySoonAfterIt) {
  WindowLife window = life();
  EXPECT_FALSE(window.page_print_requested(START)) << "no input yet";
  window.user_input(START + seconds(1));
  EXPECT_TRUE(window.page_print_requested(START + seconds(2)));
  // One input allows one print: a second request at the same moment is refused.
  EXPECT_FALSE(window.page_print_requested(START + seconds(2))) << "the same click again";
  window.user_input(START + seconds(10));
  // A request exactly USER_ACTIVATION after the input is allowed. The next one, a second past that
  // limit, is refused, so the limit itself is inclusive.
  EXPECT_TRUE(window.page_print_requested(START + seconds(10) + WindowLife::USER_ACTIVATION));
  window.user_input(START + seconds(20));
  EXPECT_FALSE(window.page_print_requested(START + seconds(21) + WindowLife::USER_ACTIVATION))
      << "too long after the input";
  EXPECT_FALSE(window.page_print_requested(START + seconds(30))) << "that input is spent";
  // A click that led to another page is not the new page's.
  window.user_input(START + seconds(40));
  // page_committed drops the pending input, so a click that led to navigation cannot print on the
  // page it led to.
  window.page_committed();
  EXPECT_FALSE(window.page_print_requested(START + seconds(41)));
}

TEST(WindowLife, WithoutInputAPageOpensAnotherProgramOncePerDocument) {
  WindowLife window = life();
  // The second argument is the web view's own user-gesture flag. Without either the flag or recent
  // input, each document gets a single hand-off, and waiting does not renew it.
  EXPECT_TRUE(window.take_hand_off(START, false));
  EXPECT_FALSE(window.take_hand_off(START + seconds(1), false)) << "a second, unprompted";
  EXPECT_FALSE(window.take_hand_off(START + seconds(60), false)) << "time gives no new one";
  EXPECT_TRUE(window.take_hand_off(START + seconds(60), true)) << "the web view's user gesture";

  window.user_input(START + seconds(70));
  // After one input, hand-offs at 0, 1 and 5 s are all allowed. Unlike printing, input here is not
  // used up per request. At 6 s after the input (76 s), a hand-off is refused.
  for (const auto after : {seconds(0), seconds(1), seconds(5)}) {
    EXPECT_TRUE(window.take_hand_off(START + seconds(70) + after, false))
        << after.count() << " s after the user's input";
  }
  EXPECT_FALSE(window.take_hand_off(START + seconds(76), false)) << "input long past";

  // A new document gets its own single unprompted hand-off back.
  window.page_committed();
  EXPECT_TRUE(window.take_hand_off(START + seconds(80), false)) << "a new document's own";
  EXPECT_FALSE(window.take_hand_off(START + seconds(80), false));
}

TEST(WindowLife, AHungPageIsPutToTheUserOnceUntilItAnswers) {
  WindowLife window = life();
  // The first report of a hang shows the prompt and marks it as shown.
  EXPECT_EQ(window.page_unresponsive(START), (HangDecision{.prompt = HangPrompt::show}));
  EXPECT_TRUE(window.hang_prompt_shown());
  // WebView2 repeats its report while the page hangs: the prompt shows once.
  EXPECT_EQ(window.page_unresponsive(START + seconds(3)), HangDecision{});
  // The page answers before the user does: the prompt goes away by itself.
  EXPECT_EQ(window.page_responsive(), (HangDecision{.prompt = HangPrompt::hide}));
  EXPECT_FALSE(window.hang_prompt_shown());
  // Once the prompt is hidden, a further recovery report gives an empty decision.
  EXPECT_EQ(window.page_responsive(), HangDecision{});
  // An answer that arrives after the page recovered does nothing.
  EXPECT_EQ(window.hang_answered(HangAnswer::reload, START + seconds(4)), HangDecision{});
}

TEST(WindowLife, WaitAsksAgainOnlyIfThePageStillHangsAfterAWhile) {
  WindowLife window = life();
  ASSERT_EQ(window.page_unresponsive(START).prompt, HangPrompt::show);
  // Wait hides the prompt and tells the caller to report again after HANG_WAIT.
  EXPECT_EQ(window.hang_answered(HangAnswer::wait, START + seconds(1)),
            (HangDecision{.prompt = HangPrompt::hide, .ask_again_after = WindowLife::HANG_WAIT}));
  // Reports within the wait keep quiet, and say when to ask again.
  EXPECT_EQ(window.page_unresponsive(START + seconds(3)),
            (HangDecision{.ask_again_after = seconds(3)}));
  // At 6 s, HANG_WAIT after the answer, a hang still being reported shows the prompt again.
  EXPECT_EQ(window.page_unresponsive(START + seconds(6)).prompt, HangPrompt::show);
  // After "Wait", a page that recovers and hangs again is asked about at once.
  ASSERT_EQ(window.hang_answered(HangAnswer::wait, START + seconds(7)).prompt, HangPrompt::hide);
  // The recovery returns nothing, because the prompt is already hidden. It does end the wait, so
  // the hang at 8 s is asked about at once.
  EXPECT_EQ(window.page_responsive(), HangDecision{});
  EXPECT_EQ(window.page_unresponsive(START + seconds(8)).prompt, HangPrompt::show);
}

TEST(WindowLife, ReloadReloadsAndAnEndedProcessForgetsThePrompt) {
  WindowLife window = life();
  ASSERT_EQ(window.page_unresponsive(START).prompt, HangPrompt::show);
  EXPECT_EQ(window.hang_answered(HangAnswer::reload, START),
            (HangDecision{.prompt = HangPrompt::hide, .reload = true}));

  ASSERT_EQ(window.page_unresponsive(START + seconds(10)).prompt, HangPrompt::show);
  // A single ending keeps the window alive and forgets the shown prompt, so the next hang report
  // shows it anew.
  ASSERT_EQ(window.web_process_ended(START + seconds(11), "it was ended"), std::nullopt);
  EXPECT_FALSE(window.hang_prompt_shown());
  EXPECT_EQ(window.page_unresponsive(START + seconds(12)).prompt, HangPrompt::show);
}

TEST(WindowLife, FullScreenFollowsThePageAndRepeatsChangeNothing) {
  WindowLife window = life();
  // Each change to full screen is returned once. A repeat of the current state returns nullopt.
  EXPECT_EQ(window.full_screen_changed(true), std::optional(true));
  EXPECT_EQ(window.full_screen_changed(true), std::nullopt);
  EXPECT_EQ(window.full_screen_changed(false), std::optional(false));
  EXPECT_EQ(window.full_screen_changed(false), std::nullopt);

  WindowLife opened_full_screen = life(true);
  EXPECT_TRUE(opened_full_screen.full_screen());
  EXPECT_EQ(opened_full_screen.full_screen_changed(true), std::nullopt);
}

TEST(WindowLife, APageTakesItsWebViewAwayButNeverTheWindow) {
  const WindowLife window = life();
  // close_requested is callable on a const WindowLife: the choice depends only on who asks.
  EXPECT_EQ(window.close_requested(shell::CloseSource::page), shell::CloseAction::remove_web_view);
  EXPECT_EQ(window.close_requested(shell::CloseSource::user), shell::CloseAction::close_window);
}

TEST(WindowSet, TheProgramEndsWhenItsLastWindowIsGone) {
  // WindowSet counts each created call as one window. destroyed returns a value (0 in these tests)
  // only when the set becomes empty.
  shell::WindowSet windows;
  windows.created("main");
  windows.created("second");
  EXPECT_EQ(windows.destroyed("main"), std::nullopt);
  // A second report for a label already gone, or a label never created, changes nothing.
  EXPECT_EQ(windows.destroyed("main"), std::nullopt) << "reported twice";
  EXPECT_EQ(windows.destroyed("unknown"), std::nullopt);
  EXPECT_EQ(windows.destroyed("second"), std::optional(0));
  EXPECT_EQ(windows.size(), 0U);

  // Two windows under one label are two windows.
  windows.created("main");
  // Windows sharing a label are counted separately, so only the second destroy empties the set.
  windows.created("main");
  EXPECT_EQ(windows.destroyed("main"), std::nullopt);
  EXPECT_EQ(windows.destroyed("main"), std::optional(0));
}

}  // namespace
