// The error page's retry schedule: 2 s, doubling up to 30 s, and back to 2 s on reset.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "load_watch.hpp"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RetrySchedule, DoublesFromTwoSecondsToThirtyAndStaysThere) {
  // Built from the load watch's own constants, so changing them shows up here as a changed
  // schedule.
  shell::gtk::RetrySchedule schedule(shell::gtk::LoadWatch::FIRST_RETRY,
                                     shell::gtk::LoadWatch::LONGEST_RETRY_WAIT);
  std::vector<milliseconds> waits;
  for (int n = 0; n < 7; ++n) {
    waits.push_back(schedule.next());
  }
  EXPECT_EQ(waits, (std::vector<milliseconds>{seconds(2), seconds(4), seconds(8), seconds(16),
                                              seconds(30), seconds(30), seconds(30)}));
  // reset goes back to the first wait, and doubling resumes from there.
  schedule.reset();
  EXPECT_EQ(schedule.next(), seconds(2));
  EXPECT_EQ(schedule.next(), seconds(4));
}

TEST(RetrySchedule, StopsDoublingAtTheLongestWait) {
  // The cap is not a doubling of the first wait: 1000 doubled would be 2000, so the third wait is
  // held at 1500 and stays there.
  shell::gtk::RetrySchedule schedule(milliseconds(500), milliseconds(1500));
  EXPECT_EQ(schedule.next(), milliseconds(500));
  EXPECT_EQ(schedule.next(), milliseconds(1000));
  EXPECT_EQ(schedule.next(), milliseconds(1500));
  EXPECT_EQ(schedule.next(), milliseconds(1500));
}

}  // namespace
