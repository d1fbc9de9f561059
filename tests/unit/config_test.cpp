/*
 * Checks the Config that vantrel::create_config returns. It must have exactly one main window with
 * the sizes the program sets and the defaults it relies on, the application address as the
 * frontend, the product's identity, packaging and package metadata, the narrowest security
 * settings, and no permissions, assets, page scripts or window icon. The config is built once per
 * suite and shared read-only by every test through config(). The tests therefore must not modify
 * it and must not depend on the order they run in.
 */
#include "vantrel/config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "semver/semver.hpp"
#include "vantrel/app_address.hpp"

namespace {

// Holds one Config for the whole suite instead of rebuilding it in every test.
class ConfigTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. config() dereferences config_ without a check, so it
  // is only valid between this call and TearDownTestSuite.
  static void SetUpTestSuite() { config_ = new shell::Config(vantrel::create_config()); }
  // Frees the shared Config after the last test and resets the pointer to null, so nothing reaches
  // a freed object.
  static void TearDownTestSuite() {
    delete config_;
    config_ = nullptr;
  }

  static const shell::Config& config() { return *config_; }

 private:
  static inline shell::Config* config_ = nullptr;
};

TEST_F(ConfigTest, MainWindowEntry) {
  // Uses ASSERT rather than EXPECT so the test stops before front() is called on an empty list,
  // which would be undefined.
  ASSERT_EQ(config().windows.size(), 1u);
  const shell::WindowConfig& window = config().windows.front();

  // What the program sets.
  EXPECT_EQ(window.title, "Vantrel");
  // These six values, and center and drag_drop_enabled, are the ones the program sets explicitly.
  // Everything from label onward is checked to catch a changed library default.
  EXPECT_EQ(window.width, 1280);
  EXPECT_EQ(window.height, 820);
  EXPECT_EQ(window.min_width, 900);
  EXPECT_EQ(window.min_height, 600);
  EXPECT_TRUE(window.center);
  EXPECT_FALSE(window.drag_drop_enabled);

  // Defaults the program relies on.
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.create);
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.max_width, std::nullopt);
  EXPECT_EQ(window.max_height, std::nullopt);
  EXPECT_EQ(window.prevent_overflow, std::nullopt);
  EXPECT_TRUE(window.resizable);
  EXPECT_TRUE(window.maximizable);
  EXPECT_TRUE(window.minimizable);
  EXPECT_TRUE(window.closable);
  EXPECT_FALSE(window.fullscreen);
  EXPECT_FALSE(window.maximized);
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(window.focus);
  EXPECT_TRUE(window.decorations);
  EXPECT_FALSE(window.skip_taskbar);
  EXPECT_FALSE(window.incognito);
  EXPECT_EQ(window.devtools, std::nullopt);
  EXPECT_FALSE(window.zoom_hotkeys_enabled);
  EXPECT_FALSE(window.javascript_disabled);
  // nullopt here means unset. compose_browser_arguments treats an empty string as set.
  EXPECT_EQ(window.additional_browser_args, std::nullopt);
  EXPECT_FALSE(window.proxy_url.has_value());
  EXPECT_EQ(window.data_directory, std::nullopt);
  EXPECT_EQ(window.user_agent, std::nullopt);
}

TEST_F(ConfigTest, FrontendSourceIsTheApplicationAddress) {
  // The frontend must be exactly the application address, with an https scheme and the root path.
  // With no dev_url, nothing else is named.
  EXPECT_EQ(config().frontend_source.href(), vantrel::VANTREL_APP_URL);
  EXPECT_EQ(config().frontend_source.scheme(), "https");
  EXPECT_EQ(config().frontend_source.pathname(), "/");
  EXPECT_FALSE(config().dev_url.has_value());
}

TEST_F(ConfigTest, IdentityAndPackaging) {
  const shell::Identity& identity = config().identity;
  EXPECT_EQ(identity.product_name, "Vantrel");
  EXPECT_EQ(identity.version, "1.0.0");
  EXPECT_EQ(identity.identifier, "com.vantrel.desktop");
  EXPECT_EQ(identity.main_binary_name, std::nullopt);
  EXPECT_EQ(identity.schema, std::nullopt);

  // Exactly one icon entry is expected; a second entry or a different path fails.
  EXPECT_EQ(config().packaging.icons, std::vector<std::string>{"icons/icon.ico"});
  EXPECT_EQ(config().packaging.webview_install_mode,
            shell::WebviewInstallMode::download_bootstrapper);
  EXPECT_TRUE(config().packaging.webview_install_silent);
  EXPECT_TRUE(config().extension_settings.empty());
}

TEST_F(ConfigTest, PackageInfo) {
  const shell::PackageInfo& info = config().package_info;
  EXPECT_EQ(info.name, "Vantrel");
  EXPECT_EQ(info.authors, "Vantrel");
  EXPECT_EQ(info.description, "Vantrel desktop wrapper");
  EXPECT_EQ(info.package_name, "vantrel-desktop");

  // The version is checked field by field, and then by semver precedence against a freshly parsed
  // "1.0.0". A result of 0 means neither version orders before the other.
  EXPECT_EQ(info.version.major, 1u);
  EXPECT_EQ(info.version.minor, 0u);
  EXPECT_EQ(info.version.patch, 0u);
  EXPECT_TRUE(info.version.pre_release.empty());
  EXPECT_TRUE(info.version.build.empty());
  const auto one = semver::parse("1.0.0");
  // The parse is asserted before dereferencing it below.
  ASSERT_TRUE(one);
  EXPECT_TRUE(semver::precedence(info.version, *one) == 0);
}

// No content security policy, the brownfield bridge pattern, the file protocol off with an empty
// scope, and no capabilities or extra headers.
TEST_F(ConfigTest, SecurityIsTheNarrowestSetting) {
  const shell::SecurityConfig& security = config().security;
  EXPECT_EQ(security.content_security_policy, std::nullopt);
  EXPECT_EQ(security.dev_content_security_policy, std::nullopt);
  EXPECT_FALSE(security.freeze_prototype);
  EXPECT_FALSE(security.disable_served_page_policy_modification);
  EXPECT_EQ(security.pattern, shell::BridgePattern::brownfield);
  EXPECT_FALSE(security.file_protocol_enabled);
  EXPECT_TRUE(security.file_protocol_scope.empty());
  EXPECT_TRUE(security.capabilities.empty());
  EXPECT_EQ(security.headers, std::nullopt);
}

// Every collection here must be empty and page_scripts unset; the assets need their hash lists
// empty as well as their asset list.
TEST_F(ConfigTest, NoPermissionsAssetsOrPageScripts) {
  EXPECT_TRUE(config().permissions.empty());
  EXPECT_TRUE(config().assets.assets.empty());
  EXPECT_TRUE(config().assets.global_hashes.empty());
  EXPECT_TRUE(config().assets.page_hashes.empty());
  EXPECT_EQ(config().page_scripts, std::nullopt);
}

TEST_F(ConfigTest, NamesNoWindowIconOfItsOwn) {
  // The shell gives the window the executable's icon (program_icon_test.cpp).
  EXPECT_EQ(config().default_window_icon, std::nullopt);
}

}  // namespace
