// The error page: which failures show it, what it says, and that what it shows of the failure
// (address, reason, details) is text, whatever those hold.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "error_page.hpp"

namespace {

using shell::gtk::error_page_html;
using shell::gtk::ErrorPageContent;
using shell::gtk::escape_html;
using shell::gtk::LoadFailure;

// One row: a GError domain and code, and the LoadFailure that classify_load_failure should return
// for them.
struct FailureCase {
  const char* name;
  GQuark domain;
  int code;
  LoadFailure expected;
};

class LoadFailures : public testing::TestWithParam<FailureCase> {};

// Both sides are cast to int so that a mismatch prints as readable numbers.
TEST_P(LoadFailures, AreClassified) {
  const FailureCase& failure = GetParam();
  EXPECT_EQ(static_cast<int>(shell::gtk::classify_load_failure(failure.domain, failure.code)),
            static_cast<int>(failure.expected));
}

// The same word can classify differently by domain. WebKit's own network cancellation is
// not_shown, while G_IO_ERROR_CANCELLED, seen when the server stays silent, counts as timed_out.
// Codes the classifier does not pick out fall to other. Each instance takes its row's name.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadFailures,
    testing::Values(
        // Our own cancellations (refusals, superseded loads) and downloads show nothing.
        FailureCase{"Cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED,
                    LoadFailure::not_shown},
        FailureCase{"Download", WEBKIT_POLICY_ERROR,
                    WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
                    LoadFailure::not_shown},
        FailureCase{"PluginHandles", WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD,
                    LoadFailure::not_shown},
        // What WebKitGTK reports when the application cannot be reached.
        FailureCase{"SilentServer", G_IO_ERROR, G_IO_ERROR_CANCELLED, LoadFailure::timed_out},
        FailureCase{"TimedOut", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadFailure::timed_out},
        FailureCase{"Refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::refused},
        FailureCase{"UnknownHost", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND,
                    LoadFailure::name_not_found},
        FailureCase{"ResolverFailure", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE,
                    LoadFailure::name_not_found},
        FailureCase{"NoNetwork", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE,
                    LoadFailure::network_unreachable},
        FailureCase{"NoRoute", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE,
                    LoadFailure::network_unreachable},
        FailureCase{"BadCertificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE,
                    LoadFailure::secure_connection},
        FailureCase{"HandshakeCut", G_TLS_ERROR, G_TLS_ERROR_EOF, LoadFailure::secure_connection},
        FailureCase{"ConnectionClosed", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED,
                    LoadFailure::connection_lost},
        FailureCase{"Transport", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT,
                    LoadFailure::other},
        FailureCase{"CannotShow", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI,
                    LoadFailure::other},
        FailureCase{"OtherIo", G_IO_ERROR, G_IO_ERROR_FAILED, LoadFailure::other}),
    [](const testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.name); });

// not_shown has no reason text because no page is shown for it. Every shown kind gets a full
// sentence ending in '.'. None mentions cancellation, even for the cancelled IO error classified
// as timed_out.
TEST(FailureReason, SaysTimedOutForTimeoutsAndNothingForWhatIsNotShown) {
  EXPECT_EQ(shell::gtk::failure_reason(LoadFailure::not_shown), "");
  EXPECT_NE(shell::gtk::failure_reason(LoadFailure::timed_out).find("timed out"),
            std::string_view::npos);
  // The seven kinds other than not_shown.
  for (const LoadFailure failure :
       {LoadFailure::timed_out, LoadFailure::refused, LoadFailure::name_not_found,
        LoadFailure::network_unreachable, LoadFailure::secure_connection,
        LoadFailure::connection_lost, LoadFailure::other}) {
    const std::string_view reason = shell::gtk::failure_reason(failure);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.back(), '.');
    EXPECT_EQ(reason.find("cancelled"), std::string_view::npos);
  }
}

// The five characters <, >, ", & and ' become entities, with ' written as &#39;. Other UTF-8 text
// passes through byte for byte, and an empty input gives an empty output.
TEST(EscapeHtml, EscapesMarkupAndQuotes) {
  EXPECT_EQ(escape_html(R"(<script>alert("x" & 'y')</script>)"),
            "&lt;script&gt;alert(&quot;x&quot; &amp; &#39;y&#39;)&lt;/script&gt;");
  EXPECT_EQ(escape_html("plain text, ünïcödé ✓"), "plain text, ünïcödé ✓");
  EXPECT_EQ(escape_html(""), "");
}

// A NUL or an ill-formed byte sequence becomes U+FFFD, written as EF BF BD. A lead byte followed
// by a non-continuation byte is replaced on its own, and the following byte is kept. For "\xFF<"
// the replacement comes first, then &lt;. Truncated sequences are only checked to produce valid
// UTF-8.
TEST(EscapeHtml, ReplacesIllFormedUtf8AndNulWithTheReplacementCharacter) {
  // The explicit length keeps the NUL; built from the literal alone, the string would end at "a".
  const std::string with_nul("a\0b", 3);
  EXPECT_EQ(escape_html(with_nul),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(escape_html("x\xC3(y"), "x\xEF\xBF\xBD(y");
  EXPECT_EQ(escape_html("\xFF<"), "\xEF\xBF\xBD&lt;");
  EXPECT_TRUE(g_utf8_validate(escape_html("\xE2\x82\xC0\xF0\x9F").c_str(), -1, nullptr));
}

// Fixes the app name and the timed-out reason, so each test varies only the address and the
// details.
std::string page_for(std::string_view address, std::string_view details) {
  return error_page_html(ErrorPageContent{
      .app_name = "Vantrel",
      .address = address,
      .reason = shell::gtk::failure_reason(LoadFailure::timed_out),
      .details = details,
  });
}

TEST(ErrorPageHtml, SaysWhatCannotBeReachedWhereAndWhy) {
  // The '&' in the query must appear as &amp; both in the visible address and in the button's
  // data-address.
  const std::string html = page_for("https://app.vantrel.com/projects/7?tab=a&b=c", "No route");
  // An rfind starting at position 0 only matches at the start, so this checks that the page begins
  // with the doctype.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0U);
  EXPECT_NE(html.find("<h1>Vantrel cannot be reached</h1>"), std::string::npos);
  EXPECT_NE(html.find("https://app.vantrel.com/projects/7?tab=a&amp;b=c"), std::string::npos);
  EXPECT_NE(html.find("The request timed out"), std::string::npos);
  EXPECT_NE(html.find("Details: No route"), std::string::npos);
  // The button loads the address; Enter presses it.
  EXPECT_NE(html.find("<button id=\"try-again\" type=\"button\" autofocus "
                      "data-address=\"https://app.vantrel.com/projects/7?tab=a&amp;b=c\" "
                      "onclick=\"location.replace(this.dataset.address)\">Try again</button>"),
            std::string::npos);
}

// With empty details, the whole "Details:" line is left out rather than shown blank.
TEST(ErrorPageHtml, LeavesOutEmptyDetails) {
  EXPECT_EQ(page_for("https://a.example/", "").find("Details:"), std::string::npos);
}

// The page must load nothing from outside: none of these markers may appear anywhere in it. It
// must declare UTF-8 and support both light and dark colour schemes through a media query.
TEST(ErrorPageHtml, IsSelfContainedAndReadsInLightAndDark) {
  const std::string html = page_for("https://a.example/", "x");
  for (const char* external : {"src=", "href=", "url(", "@import", "<link", "<script"}) {
    EXPECT_EQ(html.find(external), std::string::npos) << external;
  }
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("<meta name=\"color-scheme\" content=\"light dark\">"), std::string::npos);
  EXPECT_NE(html.find("@media (prefers-color-scheme: dark)"), std::string::npos);
}

// The address tries to close the attribute and open a script, and the details carry an img tag.
// Both must appear only in escaped form.
TEST(ErrorPageHtml, HostileAddressAndDetailsStayText) {
  const std::string html = page_for(R"x(https://a.example/"><script>alert(1)</script>)x",
                                    R"x(<img src=x onerror="alert(2)">)x");
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("https://a.example/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"),
            std::string::npos);
  EXPECT_NE(html.find("&lt;img src=x onerror=&quot;alert(2)&quot;&gt;"), std::string::npos);
  // The attribute holding the address ends where the page says, not where the address says.
  EXPECT_NE(html.find("data-address=\"https://a.example/&quot;&gt;&lt;script&gt;"),
            std::string::npos);
}

// The string_view lengths keep the embedded NULs, and the address ends in a byte that is never
// valid UTF-8.
TEST(ErrorPageHtml, IsOneValidUtf8CString) {
  const std::string html = error_page_html(ErrorPageContent{
      .app_name = std::string_view("Van\0trel", 8),
      .address = "https://a.example/\xFF",
      .reason = "r",
      .details = std::string_view("d\0etails", 8),
  });
  // No NUL may remain, so a reader that stops at the first NUL still sees the whole page.
  EXPECT_EQ(html.find('\0'), std::string::npos);
  // Validating with the explicit size covers every byte of the string, not just the bytes before a
  // terminator.
  EXPECT_TRUE(g_utf8_validate(html.c_str(), static_cast<gssize>(html.size()), nullptr));
}

}  // namespace
