// The permission bar's question for each kind of request WebKitGTK raises.
#include <gtest/gtest.h>

#include <string>

#include "permission_text.hpp"

namespace {

using shell::gtk::RequestedPermissions;
using enum shell::gtk::PermissionKind;

// Each row gives a name that becomes the case's suffix, the request passed to permission_question,
// and the exact sentence it must return.
struct TextCase {
  const char* name;
  // Built as a braced list of kinds, then a subject string; the subject is empty except for the
  // protected-content row (key system) and the website-data row (embedded site).
  RequestedPermissions request;
  std::string expected;
};

// The fixture adds nothing; it only lets INSTANTIATE_TEST_SUITE_P run the single check once per
// TextCase row.
class PermissionTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PermissionTextTest, AsksInPlainWords) {
  EXPECT_EQ(shell::gtk::permission_question("https://app.example", GetParam().request),
            GetParam().expected);
}

// The name generator returns row.param.name, so a case reports as, for example,
// Table/PermissionTextTest.CameraAndMicrophone; each name must be unique and usable as a gtest
// identifier. The CameraAndMicrophone and MicrophoneAndCamera rows expect one sentence, so the
// order of the kinds does not change the wording.
INSTANTIATE_TEST_SUITE_P(
    Table, PermissionTextTest,
    ::testing::Values(
        TextCase{"Notifications",
                 {{notifications}, {}},
                 "https://app.example wants to show notifications"},
        TextCase{"Camera", {{camera}, {}}, "https://app.example wants to use your camera"},
        TextCase{
            "Microphone", {{microphone}, {}}, "https://app.example wants to use your microphone"},
        TextCase{"CameraAndMicrophone",
                 {{camera, microphone}, {}},
                 "https://app.example wants to use your camera and microphone"},
        TextCase{"MicrophoneAndCamera",
                 {{microphone, camera}, {}},
                 "https://app.example wants to use your camera and microphone"},
        TextCase{
            "Screen", {{display_capture}, {}}, "https://app.example wants to share your screen"},
        TextCase{
            "Location", {{geolocation}, {}}, "https://app.example wants to know your location"},
        TextCase{"Clipboard",
                 {{clipboard_read}, {}},
                 "https://app.example wants to see text and images you copied to the clipboard"},
        TextCase{"PointerLock",
                 {{pointer_lock}, {}},
                 "https://app.example wants to hide and take over your mouse pointer"},
        TextCase{"DeviceInfo",
                 {{device_info}, {}},
                 "https://app.example wants to see which cameras and microphones you have"},
        TextCase{"ProtectedContent",
                 {{media_key_system}, "org.w3.clearkey"},
                 "https://app.example wants to play protected content"},
        // The embedded site that asks is named first; the page's origin is where it asks.
        TextCase{"WebsiteData",
                 {{website_data_access}, "video.example"},
                 "video.example wants to use its cookies and website data while you use "
                 "https://app.example"}),
    [](const ::testing::TestParamInfo<TextCase>& row) { return row.param.name; });

// A frame of another origin asks under its own name, never the page's.
TEST(PermissionText, AFrameOfAnotherOriginIsNamedWithThePageItIsIn) {
  EXPECT_EQ(shell::gtk::permission_question("https://frame.example", {{pointer_lock}, {}},
                                            "https://app.example"),
            "https://frame.example, in a frame of https://app.example, wants to hide and take "
            "over your mouse pointer");
}

// A title is the kind's label alone when the subject is empty, and the label followed by the
// subject in parentheses when it is not.
TEST(PermissionText, TitlesNameTheSubjectWhereThereIsOne) {
  EXPECT_EQ(shell::gtk::permission_title(pointer_lock, ""), "Mouse pointer");
  EXPECT_EQ(shell::gtk::permission_title(media_key_system, "org.w3.clearkey"),
            "Protected content (org.w3.clearkey)");
}

}  // namespace
