// The back end of builds without a windowing toolkit.
#include <gtest/gtest.h>

#include "embedded/app_icon.hpp"
#include "shell/ico_image.hpp"
#include "shell/platform.hpp"

namespace {

TEST(HeadlessPlatform, DefaultWindowIconIsTheApplicationIcon) {
  const auto expected = shell::decode_ico(embedded::app_icon_bytes());
  ASSERT_TRUE(expected);
  const auto icon = shell::load_default_window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(*icon, *expected);
}

TEST(HeadlessPlatform, OffersNoDefaultHandler) {
  const auto opened =
      shell::make_native_platform()->open_with_default_handler("https://a.example/");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().code, 0);
  EXPECT_FALSE(opened.error().message.empty());
}

}  // namespace
