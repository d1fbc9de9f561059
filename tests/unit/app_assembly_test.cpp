// Registering extensions, building the application and the run operation, on a fake back end
// that records what reaches it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"

namespace {

// A fresh fake back end for each test, whose run() answers its own error text, so a test can tell
// the back end's answer apart from a description that the builder produces.
std::shared_ptr<test::FakePlatform> recording_platform() {
  auto platform = std::make_shared<test::FakePlatform>();
  platform->run_error = shell::RunError{"loop could not start"};
  return platform;
}

// One recorded set-up call: the extension's name, the settings section it received (nullopt when
// the configuration holds none under that name), and the application it was handed. The defaulted
// equality compares the app by address, so a test can check that every set-up got the same built
// application.
struct SetupCall {
  std::string extension;
  std::optional<std::string> settings;
  const shell::App* app;

  friend bool operator==(const SetupCall&, const SetupCall&) = default;
};

// An extension whose set-up records its call and then answers `outcome`.
shell::Extension recording_extension(std::string name, std::vector<SetupCall>& calls,
                                     result::Status<std::string> outcome = {}) {
  shell::Extension extension;
  extension.name = name;
  // The lambda keeps `calls` by reference, so the vector must outlive every build that runs this
  // set-up; the name and the outcome are copied into it.
  extension.setup = [name, &calls, outcome](shell::App& app,
                                            const std::optional<std::string>& settings) {
    calls.push_back({name, settings, &app});
    return outcome;
  };
  return extension;
}

// Names in the vector's order, so a test can check the order of registration and the order the app
// reports.
std::vector<std::string> names_of(const std::vector<shell::Extension>& extensions) {
  std::vector<std::string> names;
  for (const auto& extension : extensions) {
    names.push_back(extension.name);
  }
  return names;
}

// Nothing is built here, so no set-up runs; only the builder's own list is compared.
TEST(Builder, KeepsRegistrationOrder) {
  std::vector<SetupCall> calls;
  auto builder = shell::Builder(recording_platform())
                     .register_extension(recording_extension("opener", calls))
                     .register_extension(recording_extension("vantrel-navigation", calls))
                     .register_extension(recording_extension("zeta", calls));
  EXPECT_EQ(names_of(builder.extensions()),
            (std::vector<std::string>{"opener", "vantrel-navigation", "zeta"}));
}

TEST(Builder, DuplicateNameFailsBuildAndRunBeforeAnySetup) {
  auto platform = recording_platform();
  std::vector<SetupCall> calls;
  // Build and run each take a builder of their own, so one is made for each call; both share
  // `platform` and `calls`.
  const auto make_builder = [&] {
    return shell::Builder(platform)
        .register_extension(recording_extension("opener", calls))
        .register_extension(recording_extension("twice", calls))
        .register_extension(recording_extension("twice", calls));
  };

  const auto built = shell::build(make_builder(), shell::Config{});
  ASSERT_FALSE(built);
  // The failure names the duplicated extension in quotes, which the search for "\"twice\"" relies
  // on.
  EXPECT_NE(built.error().description.find("\"twice\""), std::string::npos)
      << built.error().description;

  const shell::RunError ran = shell::run(make_builder(), shell::Config{});
  EXPECT_EQ(ran.description, built.error().description);
  // A null ran_with shows the back end never got the app, and an empty `calls` shows the duplicate
  // is found before any set-up runs.
  EXPECT_EQ(platform->ran_with, nullptr);
  EXPECT_TRUE(calls.empty());
}

TEST(Build, RunsSetupsInOrderWithTheirSettingsSection) {
  std::vector<SetupCall> calls;
  shell::Config config;
  // "second" has no section and so receives nullopt. The "unregistered" section belongs to no
  // extension and reaches no set-up.
  config.extension_settings = {{"first", R"({"a":1})"}, {"third", "{}"}, {"unregistered", "[]"}};
  // An extension without a set-up still keeps its place in extensions(), but it adds no entry to
  // `calls`.
  shell::Extension without_setup;
  without_setup.name = "no-setup";

  auto built = shell::build(shell::Builder(recording_platform())
                                .register_extension(recording_extension("first", calls))
                                .register_extension(std::move(without_setup))
                                .register_extension(recording_extension("second", calls))
                                .register_extension(recording_extension("third", calls)),
                            std::move(config));
  ASSERT_TRUE(built);
  const shell::App* app = built->get();
  EXPECT_EQ(calls, (std::vector<SetupCall>{{"first", R"({"a":1})", app},
                                           {"second", std::nullopt, app},
                                           {"third", "{}", app}}));
  EXPECT_EQ(names_of(app->extensions()),
            (std::vector<std::string>{"first", "no-setup", "second", "third"}));
  // find_extension looks an extension up by name and answers null for a name never registered.
  ASSERT_NE(app->find_extension("second"), nullptr);
  EXPECT_EQ(app->find_extension("second")->name, "second");
  EXPECT_EQ(app->find_extension("absent"), nullptr);
}

TEST(Build, StopsAtTheFirstFailingSetup) {
  auto platform = recording_platform();
  std::vector<SetupCall> calls;
  const auto make_builder = [&] {
    return shell::Builder(platform)
        .register_extension(recording_extension("first", calls))
        .register_extension(
            recording_extension("broken", calls, result::Failure(std::string("bad value"))))
        .register_extension(recording_extension("after", calls));
  };

  const auto built = shell::build(make_builder(), shell::Config{});
  ASSERT_FALSE(built);
  EXPECT_NE(built.error().description.find("\"broken\""), std::string::npos);
  EXPECT_NE(built.error().description.find("bad value"), std::string::npos);
  // Exactly two calls, "first" and then "broken": the extension registered after the failing one
  // is never set up.
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[1].extension, "broken");

  calls.clear();
  // Run reports the same description as build and never hands anything to the back end.
  EXPECT_EQ(shell::run(make_builder(), shell::Config{}).description, built.error().description);
  EXPECT_EQ(platform->ran_with, nullptr);
}

TEST(Run, HandsTheBuiltApplicationToTheBackEndAndReturnsItsError) {
  auto platform = recording_platform();
  shell::Config config;
  config.identity.identifier = "com.example.run";
  // A non-default identifier and one window, so the test can see that the configuration passed to
  // run is the one the back end's app carries.
  config.windows.push_back(shell::WindowConfig{.drag_drop_enabled = false});

  shell::Extension only;
  only.name = "only";
  const shell::RunError error =
      shell::run(shell::Builder(platform).register_extension(std::move(only)), std::move(config));
  EXPECT_EQ(error.description, "loop could not start");
  ASSERT_NE(platform->ran_with, nullptr);
  EXPECT_EQ(platform->ran_with->config().identity.identifier, "com.example.run");
  // Compared by address: the app holds the very platform object given to the builder.
  EXPECT_EQ(&platform->ran_with->platform(), platform.get());
  EXPECT_EQ(names_of(platform->ran_with->extensions()), std::vector<std::string>{"only"});
  platform->ran_with.reset();  // the app holds the platform in turn
}

// The window back ends read the icon from the application's configuration: one that names none
// gets the back end's, one that names its own keeps it, and none at all stays none.
TEST(Build, GivesAConfigurationWithoutIconTheBackEndsDefaultIcon) {
  // The two icons differ in their pixels, so the equality checks show which of them reached the
  // configuration.
  const shell::RgbaImage back_end_icon{1, 1, {1, 2, 3, 255}};
  const shell::RgbaImage own_icon{1, 1, {9, 9, 9, 9}};
  auto platform = recording_platform();
  platform->icon = back_end_icon;

  const auto without_icon = shell::build(shell::Builder(platform), shell::Config{});
  ASSERT_TRUE(without_icon);
  EXPECT_EQ((*without_icon)->config().default_window_icon, back_end_icon);

  shell::Config config;
  config.default_window_icon = own_icon;
  const auto with_icon = shell::build(shell::Builder(platform), std::move(config));
  ASSERT_TRUE(with_icon);
  EXPECT_EQ((*with_icon)->config().default_window_icon, own_icon);

  // With the back end's icon cleared, a configuration without an icon keeps none.
  platform->icon = std::nullopt;
  const auto no_icon_anywhere = shell::build(shell::Builder(platform), shell::Config{});
  ASSERT_TRUE(no_icon_anywhere);
  EXPECT_EQ((*no_icon_anywhere)->config().default_window_icon, std::nullopt);
}

}  // namespace
