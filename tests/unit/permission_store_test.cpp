// The user's answers to permission requests: what a request is answered with after the user
// answered earlier ones, per origin, kind and subject, and how they are kept in the profile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "answers_file.hpp"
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
  void write_file(const std::string& text) const { write_file_at(file_, text); }
  static void write_file_at(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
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
  // Nothing is left of the temporary file the answers went through; the lock file stays.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "profile")) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"site-permissions.json", "site-permissions.json.lock"}));
}

struct BadStoreCase {
  const char* name;
  std::string text;
};

// `depth` arrays, one in the other, as the only answer.
std::string nested_answer(std::size_t depth) {
  return R"({"answers": [)" + std::string(depth, '[') + std::string(depth, ']') + "]}";
}

class BadStoreTest : public SavedPermissionsTest,
                     public ::testing::WithParamInterface<BadStoreCase> {};

// A store this program did not write is not half read: it starts empty, says why, and is
// replaced only when the user answers the next question.
TEST_P(BadStoreTest, StartsEmptyWithTheProblemAndLeavesTheFileUntilTheNextAnswer) {
  write_file(GetParam().text);
  auto opened = PermissionStore::open(file_);
  ASSERT_TRUE(opened.problem.has_value());
  EXPECT_NE(opened.problem->find(file_), std::string::npos) << *opened.problem;
  EXPECT_LT(opened.problem->size(), file_.size() + 300) << *opened.problem;
  EXPECT_EQ(opened.problem->find('\n'), std::string::npos) << *opened.problem;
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
                         "subject": "", "granted": true}]})"},
        // Refused for their depth, before anything (such as describing the bad answer) walks
        // it; and a bad answer as deep or as long as may be is described in a short line.
        BadStoreCase{"AnswerNestedSixtyThousandDeep", nested_answer(60'000)},
        BadStoreCase{"UnclosedSixtyThousandDeep", std::string(60'000, '[')},
        BadStoreCase{"AnswerNestedAsDeepAsMayBe", nested_answer(31)},
        BadStoreCase{"LongAnswer", R"({"answers": [")" + std::string(100'000, 'a') + R"("]})"}),
    [](const ::testing::TestParamInfo<BadStoreCase>& row) { return row.param.name; });

// Things at the answers file's path that are not a regular file, made in the test's folder.
struct NotAFileCase {
  const char* name;
  void (*make)(const std::filesystem::path& at, const std::filesystem::path& folder);
  bool replaced_by_the_next_answer;  // a folder cannot be
};

class NotAFileTest : public SavedPermissionsTest,
                     public ::testing::WithParamInterface<NotAFileCase> {};

// Refused at once, whatever it is: opening it waits for nothing (a FIFO without a writer would
// hold the test here), and nothing is read through a link. The next answer replaces what is
// there with the file, and never writes through a link.
TEST_P(NotAFileTest, IsRefusedAtOnceAndTheNextAnswerReplacesIt) {
  std::filesystem::create_directories(std::filesystem::path(file_).parent_path());
  write_file_at(folder_ / "elsewhere.json",
                R"({"answers": [{"origin": "https://app.example", "permission": "camera",
                    "subject": "", "granted": true}]})");
  GetParam().make(file_, folder_);

  auto opened = PermissionStore::open(file_);
  ASSERT_TRUE(opened.problem.has_value());
  EXPECT_NE(opened.problem->find(file_), std::string::npos) << *opened.problem;
  EXPECT_EQ(opened.store.answers(), std::vector<PermissionAnswer>{});

  const auto saved = opened.store.remember(origin(APP), {{geolocation}, {}}, true);
  EXPECT_EQ(opened.store.state(origin(APP), {{geolocation}, {}}), PermissionState::granted);
  EXPECT_EQ(saved.has_value(), !GetParam().replaced_by_the_next_answer);
  if (GetParam().replaced_by_the_next_answer) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file_)));
    EXPECT_EQ(PermissionStore::open(file_).store.answers(),
              (std::vector<PermissionAnswer>{{"https://app.example", geolocation, "", true}}));
  }
  EXPECT_EQ(PermissionStore::open((folder_ / "elsewhere.json").string()).store.answers(),
            (std::vector<PermissionAnswer>{{"https://app.example", camera, "", true}}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotAFileTest,
    ::testing::Values(
        NotAFileCase{"Fifo",
                     [](const std::filesystem::path& at, const std::filesystem::path&) {
                       ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
                     },
                     true},
        NotAFileCase{"Folder",
                     [](const std::filesystem::path& at, const std::filesystem::path&) {
                       std::filesystem::create_directory(at);
                     },
                     false},
        NotAFileCase{"LinkToAFifo",
                     [](const std::filesystem::path& at, const std::filesystem::path& folder) {
                       ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
                       std::filesystem::create_symlink(folder / "fifo", at);
                     },
                     true},
        NotAFileCase{"LinkToADevice",
                     [](const std::filesystem::path& at, const std::filesystem::path&) {
                       std::filesystem::create_symlink("/dev/zero", at);
                     },
                     true},
        // Even to a store this program wrote: its answers are not read, and the next answer
        // leaves it as it is.
        NotAFileCase{"LinkToAStore",
                     [](const std::filesystem::path& at, const std::filesystem::path& folder) {
                       std::filesystem::create_symlink(folder / "elsewhere.json", at);
                     },
                     true},
        NotAFileCase{"DanglingLink",
                     [](const std::filesystem::path& at, const std::filesystem::path& folder) {
                       std::filesystem::create_symlink(folder / "nothing.json", at);
                     },
                     true}),
    [](const ::testing::TestParamInfo<NotAFileCase>& row) { return row.param.name; });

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

// Two stores on one file, as two processes on one profile have: each change is made to what the
// file holds then, so neither undoes what the other changed since it read the file.
TEST_F(SavedPermissionsTest, TwoStoresOnOneFileKeepEachOthersChanges) {
  auto first = PermissionStore::open(file_).store;
  auto second = PermissionStore::open(file_).store;

  // Answers given in each, each store reading the file before the other wrote: both kept.
  EXPECT_EQ(first.remember(origin(APP), {{camera}, {}}, true), std::nullopt);
  EXPECT_EQ(second.remember(origin(APP), {{microphone}, {}}, false), std::nullopt);
  EXPECT_EQ(second.state(origin(APP), {{camera}, {}}), PermissionState::granted);

  // Forgotten in one, then the other's next answer: it stays forgotten.
  EXPECT_EQ(first.forget({"https://app.example", microphone, "", false}), std::nullopt);
  EXPECT_EQ(second.remember(origin(APP), {{geolocation}, {}}, true), std::nullopt);
  EXPECT_EQ(second.state(origin(APP), {{microphone}, {}}), PermissionState::prompt);

  // And forgetting, in the store that did not see the answer given, what the other answered.
  EXPECT_EQ(second.forget({"https://app.example", camera, "", true}), std::nullopt);
  EXPECT_EQ(first.remember(origin("https://other.example"), {{notifications}, {}}, true),
            std::nullopt);

  const std::vector<PermissionAnswer> expected{
      {"https://app.example", geolocation, "", true},
      {"https://other.example", notifications, "", true},
  };
  EXPECT_EQ(PermissionStore::open(file_).store.answers(), expected);
  EXPECT_EQ(first.answers(), expected);
}

// Another process in the middle of a change holds the lock: a change waits for it, and gives up
// after a while rather than hold up the window for good. The answer holds for the run, and is
// saved with the next change that can be.
TEST_F(SavedPermissionsTest, AChangeWaitsForTheLockAndGivesUpOnOneHeldTooLong) {
  auto store = PermissionStore::open(file_).store;
  EXPECT_EQ(store.remember(origin(APP), {{camera}, {}}, true), std::nullopt);
  const std::string before = read_file();
  {
    const auto held = shell::gtk::AnswersFileLock::take(file_);
    ASSERT_TRUE(held.has_value()) << held.error();
    const auto problem = store.remember(origin(APP), {{geolocation}, {}}, true);
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(file_ + ".lock"), std::string::npos) << *problem;
    EXPECT_EQ(read_file(), before);
    EXPECT_EQ(store.state(origin(APP), {{geolocation}, {}}), PermissionState::granted);
  }
  EXPECT_EQ(store.remember(origin(APP), {{microphone}, {}}, true), std::nullopt);
  EXPECT_EQ(PermissionStore::open(file_).store.answers(),
            (std::vector<PermissionAnswer>{{"https://app.example", camera, "", true},
                                           {"https://app.example", microphone, "", true},
                                           {"https://app.example", geolocation, "", true}}));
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
