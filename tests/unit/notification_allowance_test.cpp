#include "notification_allowance.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace shell::gtk {
namespace {

constexpr std::int64_t SECOND = 1000 * 1000;
constexpr std::int64_t START = 1000 * SECOND;

TEST(NotificationAllowance, AMinutesWorthAtOnceThenNoneUntilTheFirstIsAMinuteOld) {
  NotificationAllowance allowance;
  for (std::size_t shown = 0; shown < NOTIFICATIONS_PER_MINUTE; ++shown) {
    EXPECT_TRUE(allowance.admit(START)) << shown;
  }
  EXPECT_FALSE(allowance.admit(START));
  EXPECT_FALSE(allowance.admit(START + 60 * SECOND - 1));
  // The whole burst leaves the minute together.
  for (std::size_t shown = 0; shown < NOTIFICATIONS_PER_MINUTE; ++shown) {
    EXPECT_TRUE(allowance.admit(START + 60 * SECOND)) << shown;
  }
  EXPECT_FALSE(allowance.admit(START + 60 * SECOND));
}

TEST(NotificationAllowance, RefusedOnesTakeNothingAndTheMinuteSlides) {
  NotificationAllowance allowance;
  // One a second fills the minute at second 29; the page keeps trying every second after that.
  for (std::int64_t second = 0; second < 30; ++second) {
    EXPECT_TRUE(allowance.admit(START + second * SECOND)) << second;
  }
  for (std::int64_t second = 30; second < 60; ++second) {
    EXPECT_FALSE(allowance.admit(START + second * SECOND)) << second;
  }
  // From second 60 on, each second frees the place of the one shown a minute before, and only
  // that one.
  for (std::int64_t second = 60; second < 70; ++second) {
    EXPECT_TRUE(allowance.admit(START + second * SECOND)) << second;
    EXPECT_FALSE(allowance.admit(START + second * SECOND)) << second;
  }
}

}  // namespace
}  // namespace shell::gtk
