// The icon the program's window shows on Linux: the program's configuration names none, so the
// shell gives the application the GTK back end's, decoded from the embedded application icon.
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "vantrel/config.hpp"

namespace {

TEST(ProgramIcon, DefaultWindowIconIsTheOpaqueApplicationIcon) {
  auto built = shell::build(shell::Builder(), vantrel::create_config());
  ASSERT_TRUE(built) << built.error().description;
  const shell::Config& config = (*built)->config();

  ASSERT_TRUE(config.default_window_icon.has_value());
  const shell::RgbaImage& icon = *config.default_window_icon;
  EXPECT_EQ(icon.width, 256u);
  EXPECT_EQ(icon.height, 256u);
  ASSERT_EQ(icon.rgba.size(), std::size_t{icon.width} * icon.height * 4);
  std::size_t transparent = 0;
  for (std::size_t alpha = 3; alpha < icon.rgba.size(); alpha += 4) {
    if (icon.rgba[alpha] != 255) {
      ++transparent;
    }
  }
  EXPECT_EQ(transparent, 0u);
}

}  // namespace
