// What the GTK back end answers without a display: the default window icon read with
// gdk-pixbuf, the XDG user folders, and its half of the page bridge.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "page_bridge_scripts.hpp"
#include "platform.hpp"
#include "shell/builder.hpp"
#include "shell/config.hpp"

namespace {

std::string pixel(const shell::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return std::to_string(image.rgba[at]) + "," + std::to_string(image.rgba[at + 1]) + "," +
         std::to_string(image.rgba[at + 2]) + "," + std::to_string(image.rgba[at + 3]);
}

// icons/icon.ico holds one 256 × 256 image of 16 colours without alpha and an all-zero mask: a
// blue field in a black frame.
TEST(GtkPlatform, DefaultWindowIconIsTheApplicationIconInRgbaRowsFromTheTop) {
  const auto icon = shell::make_native_platform()->default_window_icon();
  ASSERT_TRUE(icon.has_value());
  ASSERT_EQ(icon->width, 256U);
  ASSERT_EQ(icon->height, 256U);
  ASSERT_EQ(icon->rgba.size(), std::size_t{256} * 256 * 4);
  EXPECT_EQ(pixel(*icon, 0, 0), "0,0,0,255");
  EXPECT_EQ(pixel(*icon, 40, 40), "0,0,255,255");
  EXPECT_EQ(pixel(*icon, 40, 255), "0,0,0,255");
  std::size_t transparent = 0;
  for (std::size_t alpha = 3; alpha < icon->rgba.size(); alpha += 4) {
    transparent += icon->rgba[alpha] != 255 ? 1U : 0U;
  }
  EXPECT_EQ(transparent, 0U);
}

TEST(GtkPlatform, UserFoldersAreTheXdgDataAndCacheHomes) {
  ASSERT_EQ(setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1), 0);
  ASSERT_EQ(setenv("XDG_CACHE_HOME", "/tmp/xdg-cache", 1), 0);
  const auto platform = shell::make_native_platform();
  EXPECT_EQ(platform->user_folder(shell::UserFolder::local_data), "/tmp/xdg-data");
  EXPECT_EQ(platform->user_folder(shell::UserFolder::cache), "/tmp/xdg-cache");
  EXPECT_EQ(platform->bridge_transport_script(), shell::webkit_transport_script());
}

// The cache folder is read from the environment by GLib's rule, not from GLib, which would keep
// its first answer.
TEST(GtkPlatform, CacheFolderWithoutXdgCacheHomeIsDotCacheInTheHome) {
  const std::string dot_cache = std::string(g_get_home_dir()) + "/.cache";
  const auto platform = shell::make_native_platform();
  for (const char* unset_or_empty : {static_cast<const char*>(nullptr), ""}) {
    if (unset_or_empty == nullptr) {
      ASSERT_EQ(unsetenv("XDG_CACHE_HOME"), 0);
    } else {
      ASSERT_EQ(setenv("XDG_CACHE_HOME", unset_or_empty, 1), 0);
    }
    EXPECT_EQ(platform->user_folder(shell::UserFolder::cache), dot_cache);
  }
  ASSERT_EQ(setenv("XDG_CACHE_HOME", "/tmp/xdg-cache-2", 1), 0);
  EXPECT_EQ(platform->user_folder(shell::UserFolder::cache), "/tmp/xdg-cache-2");
}

}  // namespace
