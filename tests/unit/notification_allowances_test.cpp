#include "notification_allowances.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace shell::gtk {
namespace {

constexpr std::int64_t SECOND = 1000 * 1000;
constexpr std::int64_t START = 1000 * SECOND;
constexpr const char* APP = "https://app.vantrel.com";
constexpr const char* OTHER = "https://other.example";

TEST(NotificationAllowances, EachOriginHasAMinuteOfItsOwn) {
  NotificationAllowances allowances;
  for (std::size_t shown = 0; shown < NOTIFICATIONS_PER_MINUTE; ++shown) {
    EXPECT_TRUE(allowances.admit(APP, START + static_cast<std::int64_t>(shown))) << shown;
  }
  EXPECT_FALSE(allowances.admit(APP, START + SECOND));
  // Another origin's minute is untouched by the first's, and the first's stays spent.
  for (std::size_t shown = 0; shown < NOTIFICATIONS_PER_MINUTE; ++shown) {
    EXPECT_TRUE(allowances.admit(OTHER, START + SECOND)) << shown;
  }
  EXPECT_FALSE(allowances.admit(OTHER, START + SECOND));
  EXPECT_FALSE(allowances.admit(APP, START + 2 * SECOND));
  // The first origin's minute slides on its own clock: its first shown frees a place first.
  EXPECT_TRUE(allowances.admit(APP, START + 60 * SECOND));
  EXPECT_FALSE(allowances.admit(OTHER, START + 60 * SECOND));
}

}  // namespace
}  // namespace shell::gtk
