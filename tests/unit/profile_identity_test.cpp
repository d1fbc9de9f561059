// Which profile a running program is: the same name on the session bus for a profile folder
// however its path reaches it, and the name it always had for a path that is canonical already.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "profile_identity.hpp"

namespace {

using shell::gtk::canonical_path;
using shell::gtk::single_instance_name;

std::vector<shell::WindowPlan> plans_with(const std::vector<std::string>& folders) {
  std::vector<shell::WindowPlan> plans(folders.size());
  for (std::size_t at = 0; at < folders.size(); ++at) {
    plans[at].data_folder = folders[at];
  }
  return plans;
}

// The digests of these canonical paths, as the program has always named them.
TEST(ProfileIdentity, ACanonicalPathKeepsItsName) {
  const std::string profile = "/no-such-folder/.local/share/com.example.App";
  EXPECT_EQ(single_instance_name("com.example.App", plans_with({profile})),
            "com.example.App.profile-227a2e37a288fa6d");
  EXPECT_EQ(single_instance_name("com.example.App", plans_with({profile, profile})),
            "com.example.App.profile-bfcfe6bb5c8438f9");
}

class ProfileReachedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "profile-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = std::filesystem::canonical(pattern).string();
    std::filesystem::create_directories(folder_ + "/real/share/app");
    std::filesystem::create_symlink(folder_ + "/real", folder_ + "/link");
    std::filesystem::create_symlink("share/app", folder_ + "/real/app-link");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string folder_;
};

TEST_F(ProfileReachedTest, EveryPathToOneFolderIsItsCanonicalPath) {
  const std::string real = folder_ + "/real/share/app";
  const std::string not_yet = folder_ + "/real/share/new/profile";
  const std::vector<std::pair<std::string, std::string>> paths{
      {real, real},
      {folder_ + "/link/share/app", real},
      {folder_ + "/link/app-link", real},
      {folder_ + "//real/./share/app/", real},
      {folder_ + "/link/share/../share/app", real},
      // ".." after a link is the parent of where the link leads.
      {folder_ + "/link/app-link/../app", real},
      // A profile not made yet, below a link.
      {folder_ + "/link/share/new/profile", not_yet},
      {folder_ + "/link/share/new/../new/./profile/", not_yet},
  };
  for (const auto& [path, expected] : paths) {
    EXPECT_EQ(canonical_path(path), expected) << path;
    EXPECT_EQ(single_instance_name("com.example.App", plans_with({path})),
              single_instance_name("com.example.App", plans_with({expected})))
        << path;
  }
}

TEST_F(ProfileReachedTest, ARelativePathIsTakenFromTheCurrentFolder) {
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(folder_ + "/link");
  EXPECT_EQ(canonical_path("share/app"), folder_ + "/real/share/app");
  EXPECT_EQ(canonical_path("../link/share/none"), folder_ + "/real/share/none");
  std::filesystem::current_path(here);
}

}  // namespace
