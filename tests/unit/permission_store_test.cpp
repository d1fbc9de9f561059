// The user's answers to permission requests: what a request is answered with after the user
// answered earlier ones, per origin, kind and subject, and how they are kept in the profile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "permission_store.hpp"
#include "url/url.hpp"

namespace {

using shell::gtk::PermissionAnswer;
using shell::gtk::PermissionKind;
using shell::gtk::PermissionState;
using shell::gtk::PermissionStore;
using shell::gtk::RequestedPermissions;
using enum PermissionKind;

url::Origin origin(const std::string& address) {
  auto parsed = url::parse(address);
  EXPECT_TRUE(parsed.has_value()) << address;
  return parsed.value().origin();
}

const std::string APP = "https://app.example/";

struct Answer {
  std::string page;
  RequestedPermissions request;
  bool granted;
};

struct StoreCase {
  const char* name;
  std::vector<Answer> answers;  // given in this order
  std::string page;             // then a request from this page
  RequestedPermissions request;
  PermissionState expected;
};

class PermissionStoreTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(PermissionStoreTest, AnswersFromEarlierAnswers) {
  const StoreCase& c = GetParam();
  PermissionStore store;
  for (const Answer& answer : c.answers) {
    store.remember(origin(answer.page), answer.request, answer.granted);
  }
  EXPECT_EQ(store.state(origin(c.page), c.request), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PermissionStoreTest,
    ::testing::Values(
        StoreCase{"NothingAnsweredAsks", {}, APP, {{notifications}, {}}, PermissionState::prompt},
        StoreCase{"Granted",
                  {{APP, {{notifications}, {}}, true}},
                  APP,
                  {{notifications}, {}},
                  PermissionState::granted},
        StoreCase{"Denied",
                  {{APP, {{geolocation}, {}}, false}},
                  APP,
                  {{geolocation}, {}},
                  PermissionState::denied},
        StoreCase{"LaterAnswerReplacesEarlier",
                  {{APP, {{notifications}, {}}, true}, {APP, {{notifications}, {}}, false}},
                  APP,
                  {{notifications}, {}},
                  PermissionState::denied},
        StoreCase{"OtherKindStillAsks",
                  {{APP, {{notifications}, {}}, true}},
                  APP,
                  {{geolocation}, {}},
                  PermissionState::prompt},
        // Same origin: any page of it, the default port written out or not, any case of host.
        StoreCase{"OtherPageOfTheSameOrigin",
                  {{APP, {{camera}, {}}, true}},
                  "https://APP.example:443/settings?x#y",
                  {{camera}, {}},
                  PermissionState::granted},
        StoreCase{"OtherPortStillAsks",
                  {{APP, {{camera}, {}}, true}},
                  "https://app.example:8443/",
                  {{camera}, {}},
                  PermissionState::prompt},
        StoreCase{"OtherSchemeStillAsks",
                  {{APP, {{camera}, {}}, true}},
                  "http://app.example/",
                  {{camera}, {}},
                  PermissionState::prompt},
        StoreCase{"SubdomainStillAsks",
                  {{APP, {{camera}, {}}, true}},
                  "https://a.app.example/",
                  {{camera}, {}},
                  PermissionState::prompt},
        // Camera and microphone asked together: answered for each.
        StoreCase{"BothGrantedGrantsCameraAlone",
                  {{APP, {{camera, microphone}, {}}, true}},
                  APP,
                  {{camera}, {}},
                  PermissionState::granted},
        StoreCase{"BothDeniedDeniesMicrophoneAlone",
                  {{APP, {{camera, microphone}, {}}, false}},
                  APP,
                  {{microphone}, {}},
                  PermissionState::denied},
        StoreCase{"CameraGrantedStillAsksForBoth",
                  {{APP, {{camera}, {}}, true}},
                  APP,
                  {{camera, microphone}, {}},
                  PermissionState::prompt},
        StoreCase{"OneOfTwoDeniedDeniesBoth",
                  {{APP, {{camera}, {}}, true}, {APP, {{microphone}, {}}, false}},
                  APP,
                  {{camera, microphone}, {}},
                  PermissionState::denied},
        StoreCase{"EachOfTwoGrantedGrantsBoth",
                  {{APP, {{microphone}, {}}, true}, {APP, {{camera}, {}}, true}},
                  APP,
                  {{camera, microphone}, {}},
                  PermissionState::granted},
        // A grant with a subject holds for that subject only.
        StoreCase{"SameKeySystem",
                  {{APP, {{media_key_system}, "org.w3.clearkey"}, true}},
                  APP,
                  {{media_key_system}, "org.w3.clearkey"},
                  PermissionState::granted},
        StoreCase{"OtherKeySystemStillAsks",
                  {{APP, {{media_key_system}, "org.w3.clearkey"}, true}},
                  APP,
                  {{media_key_system}, "com.widevine.alpha"},
                  PermissionState::prompt},
        StoreCase{"OtherDomainsDataStillAsks",
                  {{APP, {{website_data_access}, "a.example"}, true}},
                  APP,
                  {{website_data_access}, "b.example"},
                  PermissionState::prompt},
        // An opaque origin has no name: nothing is remembered for it.
        StoreCase{"OpaqueOriginAlwaysAsks",
                  {{"data:text/html,x", {{notifications}, {}}, true}},
                  "data:text/html,x",
                  {{notifications}, {}},
                  PermissionState::prompt},
        StoreCase{"NothingAskedFor",
                  {{APP, {{notifications}, {}}, false}},
                  APP,
                  {{}, {}},
                  PermissionState::prompt}),
    [](const ::testing::TestParamInfo<StoreCase>& row) { return row.param.name; });

TEST(PermissionStore, OriginsAnsweredListsOneKindWithoutSubject) {
  PermissionStore store;
  store.remember(origin("https://b.example/"), {{notifications}, {}}, true);
  store.remember(origin("https://a.example:8443/"), {{notifications}, {}}, true);
  store.remember(origin("https://c.example/"), {{notifications}, {}}, false);
  store.remember(origin("https://d.example/"), {{geolocation}, {}}, true);
  store.remember(origin("https://e.example/"), {{media_key_system}, "org.w3.clearkey"}, true);
  EXPECT_EQ(store.origins_answered(notifications, true),
            (std::vector<std::string>{"https://a.example:8443", "https://b.example"}));
  EXPECT_EQ(store.origins_answered(notifications, false),
            std::vector<std::string>{"https://c.example"});
  EXPECT_EQ(store.origins_answered(media_key_system, true), std::vector<std::string>{});
}

struct QueryNameCase {
  const char* name;
  const char* query;
  std::optional<PermissionKind> expected;
};

class PermissionQueryNameTest : public ::testing::TestWithParam<QueryNameCase> {};

TEST_P(PermissionQueryNameTest, NamesAKind) {
  EXPECT_EQ(shell::gtk::permission_kind_for_query(GetParam().query), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PermissionQueryNameTest,
    ::testing::Values(QueryNameCase{"Notifications", "notifications", notifications},
                      QueryNameCase{"PushIsNotifications", "push", notifications},
                      QueryNameCase{"Geolocation", "geolocation", geolocation},
                      QueryNameCase{"Camera", "camera", camera},
                      QueryNameCase{"Microphone", "microphone", microphone},
                      QueryNameCase{"ClipboardRead", "clipboard-read", clipboard_read},
                      QueryNameCase{"NotOursWakeLock", "screen-wake-lock", std::nullopt},
                      QueryNameCase{"NamesAreCaseSensitive", "Notifications", std::nullopt},
                      QueryNameCase{"Empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<QueryNameCase>& row) { return row.param.name; });

// The saved file: what one run answered, the next run reads.
class SavedPermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "permissions-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = (folder_ / "profile" / "site-permissions.json").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string read_file() const {
    std::ifstream in(file_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write_file(const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path());
    std::ofstream(file_) << text;
  }

  std::filesystem::path folder_;
  std::string file_;
};

TEST_F(SavedPermissionsTest, AnswersOutliveTheStoreAndForgettingOneAsksAgain) {
  {
    auto opened = PermissionStore::open(file_);
    EXPECT_EQ(opened.problem, std::nullopt);  // no file yet: nothing answered
    EXPECT_EQ(opened.store.remember(origin(APP), {{notifications}, {}}, true), std::nullopt);
    EXPECT_EQ(
        opened.store.remember(origin("https://frame.example:8443/x"), {{pointer_lock}, {}}, false),
        std::nullopt);
    EXPECT_EQ(opened.store.remember(origin(APP), {{media_key_system}, "org.w3.clearkey"}, true),
              std::nullopt);
  }
  struct stat status {};
  ASSERT_EQ(stat(file_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600U);  // the user's answers are the user's to read

  auto reopened = PermissionStore::open(file_);
  EXPECT_EQ(reopened.problem, std::nullopt);
  EXPECT_EQ(reopened.store.answers(),
            (std::vector<PermissionAnswer>{
                {"https://app.example", notifications, "", true},
                {"https://app.example", media_key_system, "org.w3.clearkey", true},
                {"https://frame.example:8443", pointer_lock, "", false},
            }));

  EXPECT_EQ(reopened.store.forget({"https://app.example", notifications, "", true}), std::nullopt);
  EXPECT_EQ(PermissionStore::open(file_).store.state(origin(APP), {{notifications}, {}}),
            PermissionState::prompt);
  EXPECT_EQ(PermissionStore::open(file_).store.state(origin("https://frame.example:8443/"),
                                                     {{pointer_lock}, {}}),
            PermissionState::denied);
  // Nothing is left of the temporary file the answers went through.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / "profile"), {}), 1);
}

struct BadStoreCase {
  const char* name;
  const char* text;
};

class BadStoreTest : public SavedPermissionsTest,
                     public ::testing::WithParamInterface<BadStoreCase> {};

// A store this program did not write is not half read: it starts empty, says why, and is
// replaced only when the user answers the next question.
TEST_P(BadStoreTest, StartsEmptyWithTheProblemAndLeavesTheFileUntilTheNextAnswer) {
  write_file(GetParam().text);
  auto opened = PermissionStore::open(file_);
  ASSERT_TRUE(opened.problem.has_value());
  EXPECT_NE(opened.problem->find(file_), std::string::npos) << *opened.problem;
  EXPECT_EQ(opened.store.answers(), std::vector<PermissionAnswer>{});
  EXPECT_EQ(read_file(), GetParam().text);

  EXPECT_EQ(opened.store.remember(origin(APP), {{geolocation}, {}}, true), std::nullopt);
  EXPECT_EQ(PermissionStore::open(file_).store.answers(),
            (std::vector<PermissionAnswer>{{"https://app.example", geolocation, "", true}}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadStoreTest,
    ::testing::Values(
        BadStoreCase{"Empty", ""}, BadStoreCase{"NotJson", "{\"answers\": [\x01"},
        BadStoreCase{"CutShort", R"({"answers": [{"origin": "https://app.example")"},
        BadStoreCase{"NotAnObject", R"([1, 2])"}, BadStoreCase{"NoAnswers", R"({"other": []})"},
        BadStoreCase{"AnswerNotAnObject", R"({"answers": ["https://app.example"]})"},
        BadStoreCase{"GrantedNotABoolean",
                     R"({"answers": [{"origin": "https://app.example", "permission": "camera",
                         "subject": "", "granted": "yes"}]})"},
        BadStoreCase{"OriginWithAPath",
                     R"({"answers": [{"origin": "https://app.example/", "permission": "camera",
                         "subject": "", "granted": true}]})"},
        BadStoreCase{"OpaqueOrigin", R"({"answers": [{"origin": "null", "permission": "camera",
                         "subject": "", "granted": true}]})"}),
    [](const ::testing::TestParamInfo<BadStoreCase>& row) { return row.param.name; });

TEST_F(SavedPermissionsTest, AStoreThatCannotBeReadIsAProblemAndAnswersStillHoldForTheRun) {
  std::filesystem::create_directories(file_);  // a folder where the file should be
  auto opened = PermissionStore::open(file_);
  EXPECT_TRUE(opened.problem.has_value());
  EXPECT_TRUE(opened.store.remember(origin(APP), {{camera}, {}}, true).has_value());
  EXPECT_EQ(opened.store.state(origin(APP), {{camera}, {}}), PermissionState::granted);
}

TEST_F(SavedPermissionsTest, KindsOfALaterVersionAreLeftOut) {
  write_file(R"({"answers": [
      {"origin": "https://app.example", "permission": "midi", "subject": "", "granted": true},
      {"origin": "https://app.example", "permission": "camera", "subject": "", "granted": false}]})");
  auto opened = PermissionStore::open(file_);
  EXPECT_EQ(opened.problem, std::nullopt);
  EXPECT_EQ(opened.store.answers(),
            (std::vector<PermissionAnswer>{{"https://app.example", camera, "", false}}));
}

TEST(PermissionNames, EveryKindHasANameThatNamesIt) {
  for (auto kind = static_cast<int>(notifications); kind <= static_cast<int>(website_data_access);
       ++kind) {
    const auto permission = static_cast<PermissionKind>(kind);
    EXPECT_EQ(shell::gtk::permission_kind_named(shell::gtk::permission_name(permission)),
              permission);
  }
}

}  // namespace
