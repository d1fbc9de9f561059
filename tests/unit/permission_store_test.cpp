// The session's answers to permission requests: what a request is answered with after the user
// answered earlier ones, per origin, kind and subject.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "permission_store.hpp"
#include "url/url.hpp"

namespace {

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

}  // namespace
