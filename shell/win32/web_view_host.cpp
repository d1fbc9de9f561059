#include "web_view_host.hpp"

#include <cstdio>
#include <source_location>
#include <string_view>
#include <utility>

#include "com_callback.hpp"
#include "environment_options.hpp"
#include "missing_runtime.hpp"
#include "shell/fatal.hpp"
#include "win32_text.hpp"

namespace shell::win32 {
namespace {

// The oldest WebView2 runtime that the SDK works with.
constexpr const wchar_t* OLDEST_RUNTIME = L"86.0.616.0";

std::string describe_hresult(HRESULT status) {
  char code[16] = {};
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  return describe_win32_error(static_cast<unsigned long>(status)) + " (HRESULT " + code + ")";
}

// The report names the line that took the step, not a line of these helpers.
[[noreturn]] void web_view_failed(std::string_view step, HRESULT status,
                                  const std::source_location& location) {
  fatal("failed to create the web view: " + std::string(step), describe_hresult(status), location);
}

/// A step of the creation sequence, or a decision the shell applies to an event (cancelling a
/// navigation, swallowing a new window): either must take effect, so a failure is fatal.
void check(std::string_view step, HRESULT status,
           const std::source_location& location = std::source_location::current()) {
  if (FAILED(status)) {
    web_view_failed(step, status, location);
  }
}

/// Registers a handler of type `Handler` (whose IID is `iid`) that calls `function`, through
/// `add`, a web view's or controller's add_<event> method.
template <class Handler, class Source, class Function>
void subscribe(Source& source,
               HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
               const IID& iid, std::string_view step, Function function,
               const std::source_location& location = std::source_location::current()) {
  EventRegistrationToken token{};
  check(step, (source.*add)(make_callback<Handler>(iid, std::move(function)).get(), &token),
        location);
}

/// A handler's body that runs only while the host that registered it exists and has not closed
/// its web view: `function` gets the host and the event's arguments. Later events are ignored.
template <class Function>
auto while_alive(LifeToken<WebViewHost> token, Function function) {
  return [token, function](auto... arguments) -> HRESULT {
    WebViewHost* host = token.get();
    return host != nullptr && !host->closed() ? function(*host, arguments...) : S_OK;
  };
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

WebViewHost::WebViewHost(std::shared_ptr<App> app, const WindowPlan& plan, std::string start_url,
                         HWND host, Events events)
    : app_(std::move(app)),
      plan_(plan),
      host_(host),
      events_(std::move(events)),
      page_(std::move(start_url)) {}

WebViewHost::~WebViewHost() {
  close();
}

std::unique_ptr<WebViewHost> WebViewHost::start(std::shared_ptr<App> app, const WindowPlan& plan,
                                                std::string start_url, HWND host, Events events) {
  std::unique_ptr<WebViewHost> self(
      new WebViewHost(std::move(app), plan, std::move(start_url), host, std::move(events)));
  LPWSTR version = nullptr;
  const HRESULT found = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  const CoTaskMem<wchar_t> version_owner(version);
  // The loader finds a runtime of any age; one older than the first that the SDK supports cannot
  // make this web view, and its user needs the same advice as one without a runtime.
  int order = 0;
  const bool too_old = SUCCEEDED(found) && version != nullptr &&
                       SUCCEEDED(CompareBrowserVersions(version, OLDEST_RUNTIME, &order)) &&
                       order < 0;
  if (FAILED(found) || version == nullptr || too_old) {
    show_missing_runtime_message();
    web_view_failed(
        too_old ? "the WebView2 runtime is too old" : "no WebView2 runtime is available",
        FAILED(found) ? found : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
        std::source_location::current());
  }
  self->create_environment();
  return self;
}

void WebViewHost::close() {
  closed_ = true;
  web_view_.reset();
  if (controller_) {
    // The runtime lets the web view's processes go only once its controller is closed.
    controller_->Close();
    controller_.reset();
  }
  environment_.reset();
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
      while_alive(life_.token(),
                  [](WebViewHost& self, HRESULT status, ICoreWebView2Environment* environment) {
                    return self.on_environment_created(status, environment);
                  }));
  check("CreateCoreWebView2EnvironmentWithOptions",
        CreateCoreWebView2EnvironmentWithOptions(nullptr, folder.c_str(), options.get(),
                                                 handler.get()));
}

// 2. The controller and its web view, inside the host window.
HRESULT WebViewHost::on_environment_created(HRESULT status, ICoreWebView2Environment* environment) {
  check("the environment", (FAILED(status) || environment != nullptr) ? status : E_POINTER);
  environment_ = ComPtr<ICoreWebView2Environment>::retain(environment);
  const LifeToken<WebViewHost> token = life_.token();
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [token](HRESULT created, ICoreWebView2Controller* controller) {
        WebViewHost* self = token.get();
        if (self == nullptr || self->closed()) {
          // Made for a window, or a page, that is gone: closed at once, so that its browser
          // processes end now rather than with the program.
          if (SUCCEEDED(created) && controller != nullptr) {
            controller->Close();
          }
          return S_OK;
        }
        return self->on_controller_created(created, controller);
      });
  check("CreateCoreWebView2Controller",
        environment_->CreateCoreWebView2Controller(host_, handler.get()));
  return S_OK;
}

HRESULT WebViewHost::on_controller_created(HRESULT status, ICoreWebView2Controller* controller) {
  check("the controller", (FAILED(status) || controller != nullptr) ? status : E_POINTER);
  controller_ = ComPtr<ICoreWebView2Controller>::retain(controller);
  const HRESULT got = controller_->get_CoreWebView2(web_view_.put());
  check("get_CoreWebView2", (FAILED(got) || web_view_) ? got : E_POINTER);
  apply_settings();    // 3.
  add_handlers();      // 4.
  add_page_scripts();  // 5.
  // 6. The start page.
  check("Navigate", web_view_->Navigate(to_wide(page_).c_str()));
  // 7. Full screen follows the page.
  subscribe<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
      *web_view_, &ICoreWebView2::add_ContainsFullScreenElementChanged,
      IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler,
      "add_ContainsFullScreenElementChanged",
      while_alive(life_.token(),
                  [](WebViewHost& self, ICoreWebView2* /*sender*/, IUnknown* /*args*/) {
                    return self.on_contains_full_screen_element_changed();
                  }));
  // The window's state as it is by now.
  check("put_IsVisible", controller_->put_IsVisible(visible_ ? TRUE : FALSE));
  check("put_Bounds", controller_->put_Bounds(bounds_));
  if (wants_focus_) {
    focus();
  }
  return S_OK;
}

void WebViewHost::apply_settings() {
  const WebViewOptions& options = plan_.web_view;
  ComPtr<ICoreWebView2Settings> settings;
  const HRESULT got = web_view_->get_Settings(settings.put());
  check("get_Settings", (FAILED(got) || settings) ? got : E_NOINTERFACE);
  check("put_IsScriptEnabled", settings->put_IsScriptEnabled(options.javascript ? TRUE : FALSE));
  check("put_IsStatusBarEnabled", settings->put_IsStatusBarEnabled(FALSE));
  check("put_AreDefaultContextMenusEnabled", settings->put_AreDefaultContextMenusEnabled(TRUE));
  check("put_IsZoomControlEnabled",
        settings->put_IsZoomControlEnabled(options.zoom_keys ? TRUE : FALSE));
  check("put_AreDevToolsEnabled",
        settings->put_AreDevToolsEnabled(options.developer_tools ? TRUE : FALSE));
  // Later settings exist only in newer runtimes; an older one goes without them.
  if (const auto settings4 = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
    check("put_IsGeneralAutofillEnabled",
          settings4->put_IsGeneralAutofillEnabled(options.general_autofill ? TRUE : FALSE));
  }
  if (const auto settings5 = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
    check("put_IsPinchZoomEnabled", settings5->put_IsPinchZoomEnabled(FALSE));
  }
  if (const auto settings6 = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
    check("put_IsSwipeNavigationEnabled", settings6->put_IsSwipeNavigationEnabled(FALSE));
  }
  if (const auto settings9 = settings.query<ICoreWebView2Settings9>(IID_ICoreWebView2Settings9)) {
    check("put_IsNonClientRegionSupportEnabled",
          settings9->put_IsNonClientRegionSupportEnabled(TRUE));
  }
}

// Every handler lives as long as the web view; none is removed.
void WebViewHost::add_handlers() {
  ICoreWebView2& web_view = *web_view_;
  subscribe<ICoreWebView2NavigationStartingEventHandler>(
      web_view, &ICoreWebView2::add_NavigationStarting,
      IID_ICoreWebView2NavigationStartingEventHandler, "add_NavigationStarting",
      while_alive(life_.token(), [](WebViewHost& self, ICoreWebView2* /*sender*/,
                                    ICoreWebView2NavigationStartingEventArgs* args) {
        return self.on_navigation_starting(args);
      }));
  subscribe<ICoreWebView2WebMessageReceivedEventHandler>(
      web_view, &ICoreWebView2::add_WebMessageReceived,
      IID_ICoreWebView2WebMessageReceivedEventHandler, "add_WebMessageReceived",
      while_alive(life_.token(), [](WebViewHost& self, ICoreWebView2* /*sender*/,
                                    ICoreWebView2WebMessageReceivedEventArgs* args) {
        return self.on_web_message_received(args);
      }));
  subscribe<ICoreWebView2WindowCloseRequestedEventHandler>(
      web_view, &ICoreWebView2::add_WindowCloseRequested,
      IID_ICoreWebView2WindowCloseRequestedEventHandler, "add_WindowCloseRequested",
      while_alive(life_.token(),
                  [](WebViewHost& self, ICoreWebView2* /*sender*/, IUnknown* /*args*/) {
                    return self.on_window_close_requested();
                  }));
  subscribe<ICoreWebView2NewWindowRequestedEventHandler>(
      web_view, &ICoreWebView2::add_NewWindowRequested,
      IID_ICoreWebView2NewWindowRequestedEventHandler, "add_NewWindowRequested",
      [](ICoreWebView2* /*sender*/, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return on_new_window_requested(args);
      });
  // A runtime too old to report downloads shows its own download dialog instead.
  if (const auto web_view4 = web_view_.query<ICoreWebView2_4>(IID_ICoreWebView2_4)) {
    subscribe<ICoreWebView2DownloadStartingEventHandler>(
        *web_view4, &ICoreWebView2_4::add_DownloadStarting,
        IID_ICoreWebView2DownloadStartingEventHandler, "add_DownloadStarting",
        [](ICoreWebView2* /*sender*/, ICoreWebView2DownloadStartingEventArgs* args) {
          return on_download_starting(args);
        });
  }
  // Beyond what the page sees: recovering from ended processes, keeping the focus in the page,
  // and knowing which page to come back to.
  subscribe<ICoreWebView2SourceChangedEventHandler>(
      web_view, &ICoreWebView2::add_SourceChanged, IID_ICoreWebView2SourceChangedEventHandler,
      "add_SourceChanged",
      while_alive(life_.token(), [](WebViewHost& self, ICoreWebView2* /*sender*/,
                                    ICoreWebView2SourceChangedEventArgs* args) {
        return self.on_source_changed(args);
      }));
  subscribe<ICoreWebView2ProcessFailedEventHandler>(
      web_view, &ICoreWebView2::add_ProcessFailed, IID_ICoreWebView2ProcessFailedEventHandler,
      "add_ProcessFailed",
      while_alive(life_.token(), [](WebViewHost& self, ICoreWebView2* /*sender*/,
                                    ICoreWebView2ProcessFailedEventArgs* args) {
        return self.on_process_failed(args);
      }));
  subscribe<ICoreWebView2MoveFocusRequestedEventHandler>(
      *controller_, &ICoreWebView2Controller::add_MoveFocusRequested,
      IID_ICoreWebView2MoveFocusRequestedEventHandler, "add_MoveFocusRequested",
      while_alive(life_.token(), [](WebViewHost& self, ICoreWebView2Controller* /*sender*/,
                                    ICoreWebView2MoveFocusRequestedEventArgs* args) {
        return self.on_move_focus_requested(args);
      }));
}

// The page bridge's scripts, then each extension's, unchanged and in that order.
void WebViewHost::add_page_scripts() {
  for (const std::string& script : plan_.page_scripts) {
    check("AddScriptToExecuteOnDocumentCreated",
          web_view_->AddScriptToExecuteOnDocumentCreated(
              to_wide(script).c_str(),
              make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                  IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                  [](HRESULT /*status*/, LPCWSTR /*id*/) { return S_OK; })
                  .get()));
  }
}

void WebViewHost::resize(const RECT& bounds) {
  bounds_ = bounds;
  if (controller_) {
    controller_->put_Bounds(bounds_);
  }
}

void WebViewHost::set_visible(bool visible) {
  visible_ = visible;
  if (controller_) {
    controller_->put_IsVisible(visible ? TRUE : FALSE);
  }
}

void WebViewHost::focus() {
  wants_focus_ = !controller_;
  if (controller_) {
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
}

void WebViewHost::parent_moved() {
  if (controller_) {
    controller_->NotifyParentWindowPositionChanged();
  }
}

void WebViewHost::reload() {
  if (web_view_) {
    // A hung page's answer to an earlier probe may never come: the new page is probed anew.
    probe_pending_ = false;
    web_view_->Reload();
  }
}

HRESULT WebViewHost::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  // A target that cannot be read is refused, as one that does not parse is: what cannot be
  // judged does not pass.
  LPWSTR uri = nullptr;
  const HRESULT got = args->get_Uri(&uri);
  const CoTaskMem<wchar_t> owner(uri);
  // What the web view cannot say is no input of the user's.
  BOOL user_initiated = FALSE;
  if (FAILED(args->get_IsUserInitiated(&user_initiated))) {
    user_initiated = FALSE;
  }
  struct Asking {
    WindowLife* life;
    bool user_initiated;
  } asking{events_.life, user_initiated != FALSE};
  const HandOffPermit permit{[](void* context) {
                               const auto* a = static_cast<const Asking*>(context);
                               return a->life->take_hand_off(WindowLife::Clock::now(),
                                                             a->user_initiated);
                             },
                             &asking};
  const bool refuse =
      FAILED(got) || uri == nullptr ||
      app_->decide_navigation(plan_.label, to_utf8(uri), permit) == NavigationDecision::refuse;
  if (refuse) {
    check("NavigationStarting: put_Cancel", args->put_Cancel(TRUE));
  }
  return S_OK;
}

HRESULT WebViewHost::on_source_changed(ICoreWebView2SourceChangedEventArgs* args) {
  BOOL new_document = FALSE;
  if (args != nullptr && SUCCEEDED(args->get_IsNewDocument(&new_document)) &&
      new_document != FALSE) {
    events_.life->page_committed();
  }
  LPWSTR source = nullptr;
  if (SUCCEEDED(web_view_->get_Source(&source)) && source != nullptr) {
    page_ = to_utf8(source);
  }
  const CoTaskMem<wchar_t> owner(source);
  return S_OK;
}

HRESULT WebViewHost::on_web_message_received(ICoreWebView2WebMessageReceivedEventArgs* args) {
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
      app_->handle_bridge_message(PageContext{plan_.label, page_url}, to_utf8(message));
  web_view_->PostWebMessageAsJson(to_wide(reply).c_str());
  return S_OK;
}

HRESULT WebViewHost::on_window_close_requested() {
  // The page asked to close its window; the window decides what goes.
  events_.close_requested();
  return S_OK;
}

HRESULT WebViewHost::on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // And no new web view: nothing opens.
  check("NewWindowRequested: put_Handled", args->put_Handled(TRUE));
  return S_OK;
}

HRESULT WebViewHost::on_download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
  LPWSTR path = nullptr;
  if (SUCCEEDED(args->get_ResultFilePath(&path))) {
    const CoTaskMem<wchar_t> owner(path);
    check("DownloadStarting: put_ResultFilePath", args->put_ResultFilePath(path));
  }
  check("DownloadStarting: put_Handled", args->put_Handled(TRUE));  // no dialog
  return S_OK;
}

HRESULT WebViewHost::on_contains_full_screen_element_changed() {
  BOOL full_screen = FALSE;
  if (SUCCEEDED(web_view_->get_ContainsFullScreenElement(&full_screen))) {
    events_.full_screen_changed(full_screen != FALSE);
  }
  return S_OK;
}

// A renderer that ended leaves a dead page; a browser process that ended leaves a dead web view;
// a renderer that stops answering leaves a frozen page, which WebView2 reports again every few
// seconds and leaves to its host to put to the user. The window decides what comes next. Other
// helper processes are restarted by WebView2 itself.
HRESULT WebViewHost::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) {
    return S_OK;
  }
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
    probe_pending_ = false;
    events_.process_exited(ProcessExit::renderer, page_);
  } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    events_.process_exited(ProcessExit::browser, page_);
  } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
    probe_responsiveness();
    events_.page_unresponsive();
  }
  return S_OK;
}

// WebView2 says when a page stops answering, never when it answers again: a script of nothing
// is sent to the page, and it completes once the page runs scripts again.
void WebViewHost::probe_responsiveness() {
  if (probe_pending_ || !web_view_) {
    return;
  }
  const HRESULT sent = web_view_->ExecuteScript(
      L"0", make_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
                IID_ICoreWebView2ExecuteScriptCompletedHandler,
                while_alive(life_.token(),
                            [](WebViewHost& self, HRESULT /*status*/, LPCWSTR /*result*/) {
                              // Answered, or gone with its renderer: either way not hung.
                              if (std::exchange(self.probe_pending_, false)) {
                                self.events_.page_responsive();
                              }
                              return S_OK;
                            }))
                .get());
  probe_pending_ = SUCCEEDED(sent);
}

// The page tabbed out of its first or last element. The web view is the window's only content,
// so the focus goes round to the page's other end instead of leaving it.
HRESULT WebViewHost::on_move_focus_requested(ICoreWebView2MoveFocusRequestedEventArgs* args) {
  COREWEBVIEW2_MOVE_FOCUS_REASON reason = COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT;
  args->get_Reason(&reason);
  controller_->MoveFocus(reason);
  check("MoveFocusRequested: put_Handled", args->put_Handled(TRUE));
  return S_OK;
}

}  // namespace shell::win32
