// The back end of builds without a windowing toolkit: it offers nothing, and says so.
#include <gtest/gtest.h>

#include "platform.hpp"
#include "shell/builder.hpp"
#include "shell/config.hpp"

namespace {

TEST(HeadlessPlatform, OffersNoDefaultHandlerFoldersIconOrTransport) {
  const auto platform = shell::make_native_platform();
  // With no handler to hand the target to, the call must fail, and still carry a non-zero code and
  // a message a caller can report.
  const auto opened = platform->open_with_default_handler("https://a.example/");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().code, 0);
  EXPECT_FALSE(opened.error().message.empty());
  EXPECT_EQ(platform->user_folder(shell::UserFolder::local_data), std::nullopt);
  EXPECT_EQ(platform->user_folder(shell::UserFolder::cache), std::nullopt);
  EXPECT_TRUE(platform->bridge_transport_script().empty());
  EXPECT_EQ(platform->default_window_icon(), std::nullopt);
}

TEST(HeadlessPlatform, DefaultBuilderRunsNoLoop) {
  shell::Config config;
  // One window is configured so run has something to open; with no window back end it returns this
  // description instead of running a loop.
  config.windows.push_back(shell::WindowConfig{.drag_drop_enabled = false});
  EXPECT_EQ(shell::run(shell::Builder(), std::move(config)).description,
            "this build has no window back end");
}

}  // namespace
