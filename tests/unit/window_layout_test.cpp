// The window entry, field by field: what each one becomes in the normalised layout, in the web
// view's options or in the plan, or the reason it is refused.
#include "window_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "shell/config.hpp"
#include "url/url.hpp"

namespace {

using shell::WebViewOptions;
using shell::WindowConfig;
using shell::WindowLayout;

/// An entry every back end can show: the format's defaults, less the shell's own file-drop
/// handling, which no back end has.
WindowConfig showable() {
  // Begins from the format's defaults. Turning off drag_drop_enabled is the one change needed,
  // because the DragDropEnabled case shows normalise_window refusing an entry whose
  // drag_drop_enabled is true. Every case below changes a copy of this entry.
  WindowConfig window;
  window.drag_drop_enabled = false;
  return window;
}

// Each row names one field. `set` changes a showable entry. When the entry is accepted, `expect`
// makes the same change to the layout and options built from an untouched showable(). `name` is
// also the generated test's name, so it must stay a valid gtest identifier: letters and digits, no
// spaces.
struct FieldCase {
  const char* name;
  std::function<void(WindowConfig&)> set;
  /// What the layout and the options must become, from those of showable(); unused when refused.
  std::function<void(WindowLayout&, WebViewOptions&)> expect;
  /// A part of the refusal's text, or nullptr when the entry is accepted.
  const char* refusal = nullptr;
};

// The expectation for rows that leave both the layout and the options as showable() gives them.
// This covers fields taken only by the plan, and refused rows, for which `expect` is never called.
void nothing(WindowLayout& /*layout*/, WebViewOptions& /*options*/) {}

class WindowFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Each row is checked from both sides. A refusal must carry the row's text and start with the
// window's label. An acceptance must differ from the default output by exactly what `expect`
// writes, no more.
TEST_P(WindowFieldTest, IsAppliedOrRefused) {
  const FieldCase& c = GetParam();
  WindowConfig window = showable();
  // The change is applied to a fresh entry, so no row's change reaches another row.
  c.set(window);
  const auto layout = shell::normalise_window(window);
  if (c.refusal != nullptr) {
    ASSERT_FALSE(layout) << "accepted";
    EXPECT_NE(layout.error().description.find(c.refusal), std::string::npos)
        << layout.error().description;
    // rfind with a start position of 0 returns 0 only when the description begins with the prefix.
    // No refused row changes the label, so this also pins "main" as the default label.
    EXPECT_EQ(layout.error().description.rfind("the window \"main\" ", 0), 0U)
        << layout.error().description;
    return;
  }
  // gtest evaluates the streamed message only when the assertion fails, so error() is read only
  // when the result holds an error.
  ASSERT_TRUE(layout) << layout.error().description;
  // The baseline is whatever the code itself produces for showable(), so these rows pin only the
  // difference each field makes. TheFormatsDefaultsGiveAWindowCentredAtItsSize pins the baseline
  // values themselves.
  WindowLayout expected_layout = shell::normalise_window(showable()).value();
  WebViewOptions expected_options = shell::web_view_options(showable());
  c.expect(expected_layout, expected_options);
  EXPECT_EQ(*layout, expected_layout);
  // The options are derived again from the changed entry and not from the layout, so a field may
  // change the options while leaving the layout equal to the baseline.
  EXPECT_EQ(shell::web_view_options(window), expected_options);
}

// Every field of the entry, in the order WindowConfig declares them. Fields the plan takes
// (label, create, url, dataDirectory, additionalBrowserArgs, proxyUrl) change neither the layout
// nor the options; window_plan_test covers what the plan makes of them.
INSTANTIATE_TEST_SUITE_P(
    EveryField, WindowFieldTest,
    ::testing::
        Values(
            FieldCase{"Label", [](WindowConfig& w) { w.label = "other"; }, nothing},
            FieldCase{"Create", [](WindowConfig& w) { w.create = false; }, nothing},
            FieldCase{"Url", [](WindowConfig& w) { w.url = "other.html"; }, nothing},
            FieldCase{"UserAgent", [](WindowConfig& w) { w.user_agent = "Agent/1"; },
                      [](WindowLayout&, WebViewOptions& o) { o.user_agent = "Agent/1"; }},
            FieldCase{"DragDropEnabled", [](WindowConfig& w) { w.drag_drop_enabled = true; },
                      nothing, "file-drop handling (dragDropEnabled)"},
            FieldCase{"CenterWinsOverPosition",
                      [](WindowConfig& w) {
                        // With center set, x and y are neither refused nor copied into the layout:
                        // the expected layout equals the centred baseline.
                        w.center = true;
                        w.x = 10;
                        w.y = 20;
                      },
                      nothing},
            FieldCase{"XAlone", [](WindowConfig& w) { w.x = 10; },
                      [](WindowLayout& l, WebViewOptions&) { l.position.x = 10; }},
            FieldCase{"YAlone", [](WindowConfig& w) { w.y = -20; },
                      [](WindowLayout& l, WebViewOptions&) { l.position.y = -20; }},
            FieldCase{"XNotANumber", [](WindowConfig& w) { w.x = std::nan(""); }, nothing,
                      "position that is not a number"},
            FieldCase{"Width", [](WindowConfig& w) { w.width = 1280; },
                      [](WindowLayout& l, WebViewOptions&) { l.size.width = 1280; }},
            FieldCase{"Height", [](WindowConfig& w) { w.height = 820; },
                      [](WindowLayout& l, WebViewOptions&) { l.size.height = 820; }},
            FieldCase{"ZeroWidth", [](WindowConfig& w) { w.width = 0; }, nothing,
                      "width and height above 0"},
            FieldCase{"MinWidth", [](WindowConfig& w) { w.min_width = 700; },
                      [](WindowLayout& l, WebViewOptions&) { l.min_size.width = 700; }},
            FieldCase{"MinHeight", [](WindowConfig& w) { w.min_height = 500; },
                      [](WindowLayout& l, WebViewOptions&) { l.min_size.height = 500; }},
            FieldCase{"MinAboveSize", [](WindowConfig& w) { w.min_width = 801; }, nothing,
                      "smaller than its minimum size"},
            FieldCase{"MaxWidth", [](WindowConfig& w) { w.max_width = 1000; },
                      [](WindowLayout& l, WebViewOptions&) { l.max_width = 1000; }},
            FieldCase{"MaxHeight", [](WindowConfig& w) { w.max_height = 700; },
                      [](WindowLayout& l, WebViewOptions&) { l.max_height = 700; }},
            FieldCase{"MaxBelowSize", [](WindowConfig& w) { w.max_height = 599; }, nothing,
                      "larger than its maximum size"},
            FieldCase{"NegativeLimit", [](WindowConfig& w) { w.max_width = -1; }, nothing,
                      "size limit that is not above 0"},
            FieldCase{"PreventOverflowFalse", [](WindowConfig& w) { w.prevent_overflow = false; },
                      nothing},
            FieldCase{"PreventOverflowTrue", [](WindowConfig& w) { w.prevent_overflow = true; },
                      nothing, "preventOverflow"},
            // A window that cannot be resized cannot be maximised either.
            FieldCase{"NotResizable", [](WindowConfig& w) { w.resizable = false; },
                      [](WindowLayout& l, WebViewOptions&) {
                        // The entry sets only resizable. The layout must also clear maximizable,
                        // even though the entry's maximizable keeps its default.
                        l.resizable = false;
                        l.maximizable = false;
                      }},
            FieldCase{"NotMaximizable", [](WindowConfig& w) { w.maximizable = false; },
                      [](WindowLayout& l, WebViewOptions&) { l.maximizable = false; }},
            FieldCase{"NotMinimizable", [](WindowConfig& w) { w.minimizable = false; },
                      [](WindowLayout& l, WebViewOptions&) { l.minimizable = false; }},
            FieldCase{"NotClosable", [](WindowConfig& w) { w.closable = false; }, nothing,
                      "cannot close"},
            FieldCase{"Title", [](WindowConfig& w) { w.title = "Vantrel"; },
                      [](WindowLayout& l, WebViewOptions&) { l.title = "Vantrel"; }},
            FieldCase{"Fullscreen", [](WindowConfig& w) { w.fullscreen = true; },
                      [](WindowLayout& l, WebViewOptions&) { l.full_screen = true; }},
            FieldCase{"NoFocus", [](WindowConfig& w) { w.focus = false; },
                      [](WindowLayout& l, WebViewOptions&) { l.focus = false; }},
            FieldCase{"NotFocusable", [](WindowConfig& w) { w.focusable = false; }, nothing,
                      "cannot take the focus"},
            FieldCase{"Transparent", [](WindowConfig& w) { w.transparent = true; }, nothing,
                      "transparent"},
            FieldCase{"Maximized", [](WindowConfig& w) { w.maximized = true; },
                      [](WindowLayout& l, WebViewOptions&) { l.maximized = true; }},
            FieldCase{"Hidden", [](WindowConfig& w) { w.visible = false; },
                      [](WindowLayout& l, WebViewOptions&) { l.visible = false; }},
            FieldCase{"NoDecorations", [](WindowConfig& w) { w.decorations = false; },
                      [](WindowLayout& l, WebViewOptions&) { l.decorations = false; }},
            FieldCase{"AlwaysOnBottom", [](WindowConfig& w) { w.always_on_bottom = true; },
                      [](WindowLayout& l, WebViewOptions&) { l.always_on_bottom = true; }},
            FieldCase{"AlwaysOnTop", [](WindowConfig& w) { w.always_on_top = true; },
                      [](WindowLayout& l, WebViewOptions&) { l.always_on_top = true; }},
            FieldCase{
                "TopAndBottom",
                [](WindowConfig& w) {
                  // Each flag alone is accepted (AlwaysOnBottom, AlwaysOnTop). Only the pair is
                  // refused.
                  w.always_on_top = true;
                  w.always_on_bottom = true;
                },
                nothing, "always on top and always at the bottom"},
            FieldCase{"ContentProtected", [](WindowConfig& w) { w.content_protected = true; },
                      nothing, "screen capture"},
            FieldCase{"SkipTaskbar", [](WindowConfig& w) { w.skip_taskbar = true; },
                      [](WindowLayout& l, WebViewOptions&) { l.skip_taskbar = true; }},
            FieldCase{"WindowClassname", [](WindowConfig& w) { w.window_classname = "Mine"; },
                      nothing, "window class"},
            FieldCase{"NoRedirectionBitmap",
                      [](WindowConfig& w) { w.no_redirection_bitmap = true; }, nothing,
                      "redirection bitmap"},
            FieldCase{"Theme", [](WindowConfig& w) { w.theme = shell::Theme::dark; },
                      [](WindowLayout&, WebViewOptions& o) { o.theme = shell::Theme::dark; }},
            FieldCase{"AdditionalBrowserArgs",
                      [](WindowConfig& w) { w.additional_browser_args = "--x"; }, nothing},
            FieldCase{"NoShadow", [](WindowConfig& w) { w.shadow = false; }, nothing, "shadow"},
            FieldCase{"WindowEffects", [](WindowConfig& w) { w.window_effects = "mica"; }, nothing,
                      "window effects"},
            FieldCase{"Incognito", [](WindowConfig& w) { w.incognito = true; }, nothing,
                      "incognito"},
            FieldCase{"Parent", [](WindowConfig& w) { w.parent = "main"; }, nothing, "parent"},
            FieldCase{
                "ProxyUrl",
                [](WindowConfig& w) { w.proxy_url = url::parse("http://proxy:8080/").value(); },
                nothing},
            FieldCase{"ZoomHotkeys", [](WindowConfig& w) { w.zoom_hotkeys_enabled = true; },
                      [](WindowLayout&, WebViewOptions& o) { o.zoom_keys = true; }},
            FieldCase{"BrowserExtensions",
                      [](WindowConfig& w) { w.browser_extensions_enabled = true; }, nothing,
                      "browser extensions"},
            FieldCase{"UseHttpsScheme", [](WindowConfig& w) { w.use_https_scheme = true; }, nothing,
                      "useHttpsScheme"},
            FieldCase{"Devtools", [](WindowConfig& w) { w.devtools = true; },
                      [](WindowLayout&, WebViewOptions& o) { o.developer_tools = true; }},
            FieldCase{"BackgroundColor", [](WindowConfig& w) { w.background_color = 0xffffffffU; },
                      nothing, "background colour"},
            FieldCase{"JavascriptDisabled", [](WindowConfig& w) { w.javascript_disabled = true; },
                      [](WindowLayout&, WebViewOptions& o) { o.javascript = false; }},
            FieldCase{"DataDirectory", [](WindowConfig& w) { w.data_directory = "/srv/profile"; },
                      nothing},
            FieldCase{
                "ScrollBarStyle",
                [](WindowConfig& w) { w.scroll_bar_style = shell::ScrollBarStyle::fluent_overlay; },
                nothing, "scroll-bar style"},
            FieldCase{"NoAutofill", [](WindowConfig& w) { w.general_autofill_enabled = false; },
                      [](WindowLayout&, WebViewOptions& o) { o.general_autofill = false; }}),
    [](const ::testing::TestParamInfo<FieldCase>& field) { return field.param.name; });

// Pins the baseline that WindowFieldTest's rows are measured against. Several refusals depend on
// it: MinAboveSize's min_width of 801 is above the default width of 800, and MaxBelowSize's
// max_height of 599 is below the default height of 600.
TEST(WindowLayout, TheFormatsDefaultsGiveAWindowCentredAtItsSize) {
  const WindowLayout layout = shell::normalise_window(showable()).value();
  EXPECT_TRUE(layout.position.centred());
  // A width of 1280 or a height of 820 (the Width and Height rows) replaces one of these numbers
  // without touching the other.
  EXPECT_EQ(layout.size, (shell::LogicalSize{800, 600}));
  EXPECT_EQ(layout.min_size, (shell::LogicalSize{0, 0}));
  EXPECT_EQ(layout.max_width, std::nullopt);
  // Each of these defaults is the opposite of a row that changes it: Hidden, NoFocus,
  // NoDecorations and NotResizable.
  EXPECT_TRUE(layout.visible && layout.focus && layout.decorations && layout.resizable);
  EXPECT_FALSE(layout.maximized || layout.full_screen || layout.skip_taskbar);
}

}  // namespace
