#include "web_view_host.hpp"

#include <string_view>
#include <utility>

#include "com_callback.hpp"
#include "environment_options.hpp"
#include "missing_runtime.hpp"
#include "shell/fatal.hpp"
#include "win32_text.hpp"

namespace shell::win32 {
namespace {

std::string describe_hresult(HRESULT status) {
  char code[16] = {};
  snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  return describe_win32_error(static_cast<unsigned long>(status)) + " (HRESULT " + code + ")";
}

[[noreturn]] void web_view_failed(std::string_view step, HRESULT status) {
  fatal("failed to create the web view: " + std::string(step), describe_hresult(status));
}

/// The locale name of the user's default user-interface language.
std::wstring user_interface_language() {
  wchar_t name[32] = {};
  const LCID locale = static_cast<LCID>(GetUserDefaultUILanguage());  // SORT_DEFAULT is 0
  if (LCIDToLocaleName(locale, name, 32, LOCALE_ALLOW_NEUTRAL_NAMES) == 0) {
    return {};
  }
  return name;
}

}  // namespace

WebViewHost::WebViewHost(std::shared_ptr<App> app, const WindowPlan& plan, HWND host,
                         FullScreenChanged on_full_screen_changed)
    : app_(std::move(app)),
      plan_(plan),
      host_(host),
      on_full_screen_changed_(std::move(on_full_screen_changed)) {}

WebViewHost::~WebViewHost() {
  if (controller_) {
    controller_->Close();
  }
}

std::unique_ptr<WebViewHost> WebViewHost::start(std::shared_ptr<App> app, const WindowPlan& plan,
                                                HWND host,
                                                FullScreenChanged on_full_screen_changed) {
  std::unique_ptr<WebViewHost> self(
      new WebViewHost(std::move(app), plan, host, std::move(on_full_screen_changed)));
  LPWSTR version = nullptr;
  const HRESULT found = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  const CoTaskMem<wchar_t> version_owner(version);
  if (FAILED(found) || version == nullptr) {
    show_missing_runtime_message();
    web_view_failed("no WebView2 runtime is available",
                    FAILED(found) ? found : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  }
  self->create_environment();
  return self;
}

// 1. The environment: no browser folder of our own, the data folder, the browser arguments and
// the user's language.
void WebViewHost::create_environment() {
  const auto options =
      EnvironmentOptions::create(to_wide(plan_.browser_arguments), user_interface_language());
  // An empty folder leaves the choice to WebView2.
  const std::wstring folder = plan_.data_folder ? to_wide(*plan_.data_folder) : std::wstring();
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this](HRESULT status, ICoreWebView2Environment* environment) {
        return on_environment_created(status, environment);
      });
  const HRESULT status = CreateCoreWebView2EnvironmentWithOptions(nullptr, folder.c_str(),
                                                                  options.get(), handler.get());
  if (FAILED(status)) {
    web_view_failed("CreateCoreWebView2EnvironmentWithOptions", status);
  }
}

// 2. The controller and its web view, inside the host window.
HRESULT WebViewHost::on_environment_created(HRESULT status, ICoreWebView2Environment* environment) {
  if (FAILED(status) || environment == nullptr) {
    web_view_failed("the environment", FAILED(status) ? status : E_POINTER);
  }
  environment_ = ComPtr<ICoreWebView2Environment>::retain(environment);
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this](HRESULT created, ICoreWebView2Controller* controller) {
        return on_controller_created(created, controller);
      });
  const HRESULT started = environment_->CreateCoreWebView2Controller(host_, handler.get());
  if (FAILED(started)) {
    web_view_failed("CreateCoreWebView2Controller", started);
  }
  return S_OK;
}

HRESULT WebViewHost::on_controller_created(HRESULT status, ICoreWebView2Controller* controller) {
  if (FAILED(status) || controller == nullptr) {
    web_view_failed("the controller", FAILED(status) ? status : E_POINTER);
  }
  controller_ = ComPtr<ICoreWebView2Controller>::retain(controller);
  const HRESULT got = controller_->get_CoreWebView2(web_view_.put());
  if (FAILED(got) || !web_view_) {
    web_view_failed("get_CoreWebView2", FAILED(got) ? got : E_POINTER);
  }
  apply_settings();    // 3.
  add_handlers();      // 4.
  add_page_scripts();  // 5.
  // 6. The start page.
  const HRESULT navigated = web_view_->Navigate(to_wide(plan_.start_url).c_str());
  if (FAILED(navigated)) {
    web_view_failed("Navigate", navigated);
  }
  // 7. Full screen follows the page.
  EventRegistrationToken token{};
  web_view_->add_ContainsFullScreenElementChanged(
      make_callback<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
          IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler,
          [this](ICoreWebView2* sender, IUnknown* /*args*/) {
            return on_contains_full_screen_element_changed(sender);
          })
          .get(),
      &token);
  controller_->put_IsVisible(TRUE);
  controller_->put_Bounds(bounds_);
  return S_OK;
}

void WebViewHost::apply_settings() {
  const WindowConfig& config = plan_.window;
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(web_view_->get_Settings(settings.put())) || !settings) {
    web_view_failed("get_Settings", E_NOINTERFACE);
  }
  settings->put_IsScriptEnabled(config.javascript_disabled ? FALSE : TRUE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(TRUE);
  settings->put_IsZoomControlEnabled(config.zoom_hotkeys_enabled ? TRUE : FALSE);
  settings->put_AreDevToolsEnabled(config.devtools.value_or(false) ? TRUE : FALSE);
  if (const auto settings4 = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
    settings4->put_IsGeneralAutofillEnabled(config.general_autofill_enabled ? TRUE : FALSE);
  }
  if (const auto settings5 = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
    settings5->put_IsPinchZoomEnabled(FALSE);
  }
  if (const auto settings6 = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
    settings6->put_IsSwipeNavigationEnabled(FALSE);
  }
  if (const auto settings9 = settings.query<ICoreWebView2Settings9>(IID_ICoreWebView2Settings9)) {
    settings9->put_IsNonClientRegionSupportEnabled(TRUE);
  }
}

// Every handler lives as long as the web view; none is removed.
void WebViewHost::add_handlers() {
  EventRegistrationToken token{};
  web_view_->add_NavigationStarting(
      make_callback<ICoreWebView2NavigationStartingEventHandler>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [this](ICoreWebView2* /*sender*/, ICoreWebView2NavigationStartingEventArgs* args) {
            return on_navigation_starting(args);
          })
          .get(),
      &token);
  web_view_->add_WebMessageReceived(
      make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [this](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
            return on_web_message_received(sender, args);
          })
          .get(),
      &token);
  web_view_->add_WindowCloseRequested(make_callback<ICoreWebView2WindowCloseRequestedEventHandler>(
                                          IID_ICoreWebView2WindowCloseRequestedEventHandler,
                                          [this](ICoreWebView2* /*sender*/, IUnknown* /*args*/) {
                                            return on_window_close_requested();
                                          })
                                          .get(),
                                      &token);
  web_view_->add_NewWindowRequested(
      make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [](ICoreWebView2* /*sender*/, ICoreWebView2NewWindowRequestedEventArgs* args) {
            return on_new_window_requested(args);
          })
          .get(),
      &token);
  if (const auto web_view4 = web_view_.query<ICoreWebView2_4>(IID_ICoreWebView2_4)) {
    web_view4->add_DownloadStarting(
        make_callback<ICoreWebView2DownloadStartingEventHandler>(
            IID_ICoreWebView2DownloadStartingEventHandler,
            [](ICoreWebView2* /*sender*/, ICoreWebView2DownloadStartingEventArgs* args) {
              return on_download_starting(args);
            })
            .get(),
        &token);
  }
}

// The page bridge's scripts, then each extension's, unchanged and in that order.
void WebViewHost::add_page_scripts() {
  for (const std::string& script : plan_.page_scripts) {
    const HRESULT added = web_view_->AddScriptToExecuteOnDocumentCreated(
        to_wide(script).c_str(),
        make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            [](HRESULT /*status*/, LPCWSTR /*id*/) { return S_OK; })
            .get());
    if (FAILED(added)) {
      web_view_failed("AddScriptToExecuteOnDocumentCreated", added);
    }
  }
}

void WebViewHost::resize(const RECT& bounds) {
  bounds_ = bounds;
  if (controller_) {
    controller_->put_Bounds(bounds_);
  }
}

HRESULT WebViewHost::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Uri(&uri))) {
    return S_OK;
  }
  const CoTaskMem<wchar_t> owner(uri);
  if (app_->decide_navigation(plan_.window.label, to_utf8(uri)) == NavigationDecision::refuse) {
    args->put_Cancel(TRUE);
  }
  return S_OK;
}

HRESULT WebViewHost::on_web_message_received(ICoreWebView2* sender,
                                             ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR message = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&message))) {
    return S_OK;  // the transport only ever posts strings
  }
  const CoTaskMem<wchar_t> message_owner(message);
  // A page whose address cannot be read is judged as one that does not parse: as remote.
  LPWSTR source = nullptr;
  const HRESULT got_source = args->get_Source(&source);
  const CoTaskMem<wchar_t> source_owner(source);
  const std::string page_url = SUCCEEDED(got_source) ? to_utf8(source) : std::string();
  // The reply is a JSON object (see bridge_protocol.hpp): the page receives it parsed.
  const std::string reply =
      app_->handle_bridge_message(PageContext{plan_.window.label, page_url}, to_utf8(message));
  sender->PostWebMessageAsJson(to_wide(reply).c_str());
  return S_OK;
}

HRESULT WebViewHost::on_window_close_requested() {
  // The page asked to close its window: the web view's host goes, the window stays until the
  // user closes it.
  DestroyWindow(host_);
  return S_OK;
}

HRESULT WebViewHost::on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  args->put_Handled(TRUE);  // and no new web view: nothing opens
  return S_OK;
}

HRESULT WebViewHost::on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
  LPWSTR path = nullptr;
  if (SUCCEEDED(args->get_ResultFilePath(&path))) {
    const CoTaskMem<wchar_t> owner(path);
    args->put_ResultFilePath(path);
  }
  args->put_Handled(TRUE);  // no dialog
  return S_OK;
}

HRESULT WebViewHost::on_contains_full_screen_element_changed(ICoreWebView2* sender) {
  BOOL full_screen = FALSE;
  if (SUCCEEDED(sender->get_ContainsFullScreenElement(&full_screen))) {
    on_full_screen_changed_(full_screen != FALSE);
  }
  return S_OK;
}

}  // namespace shell::win32
