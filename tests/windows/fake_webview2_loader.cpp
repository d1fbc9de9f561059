// A stand-in for WebView2Loader.dll and the runtime behind it, for contract tests of the back end.
// It exports the loader's two entry points with the SDK's own declarations, answers with fake
// environment, controller, web view and settings objects, and writes every call it sees as one
// JSON object per line to <VANTREL_WEBVIEW2_RECORD>/record.jsonl (each document-created script
// also to script-<n>.js). Once the controller has been handed over it plays a fixed script of
// page events on the UI thread, records what the back end did with each, and closes the main
// window. Methods the back end is not expected to call answer E_NOTIMPL and are recorded as
// "unexpected".
#include <windows.h>

#include <WebView2.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "webview2_stubs.hpp"

namespace {

// --- The record ---------------------------------------------------------------------------------

std::wstring record_folder() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"VANTREL_WEBVIEW2_RECORD", buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

std::string utf8(const wchar_t* text) {
  if (text == nullptr) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) {
    return {};
  }
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8] = {};
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_string(const wchar_t* text) {
  return text == nullptr ? std::string("null") : json_string(utf8(text));
}

std::string json_bool(BOOL value) {
  return value != FALSE ? "true" : "false";
}

std::string json_rect(const RECT& rect) {
  return "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom) + "]";
}

/// Appends {"call": call, <fields>} to the record; `fields` is a JSON member list or empty.
void record(const std::string& call, const std::string& fields = {}) {
  const std::wstring folder = record_folder();
  if (folder.empty()) {
    return;
  }
  FILE* file = _wfopen((folder + L"\\record.jsonl").c_str(), L"ab");
  if (file == nullptr) {
    return;
  }
  const std::string line =
      "{\"call\":" + json_string(call) + (fields.empty() ? "" : "," + fields) + "}\n";
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

void save_script(std::size_t index, const wchar_t* script) {
  const std::wstring folder = record_folder();
  if (folder.empty()) {
    return;
  }
  FILE* file = _wfopen((folder + L"\\script-" + std::to_wstring(index) + L".js").c_str(), L"wb");
  if (file == nullptr) {
    return;
  }
  const std::string text = utf8(script);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) {
    return E_OUTOFMEMORY;
  }
  CopyMemory(*out, text.c_str(), bytes);
  return S_OK;
}

/// A string the back end's options object hands out, freed as the loader would.
std::string option(HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*),
                   ICoreWebView2EnvironmentOptions* options) {
  LPWSTR value = nullptr;
  if (options == nullptr || FAILED((options->*getter)(&value))) {
    return "null";
  }
  std::string out = json_string(value);
  CoTaskMemFree(value);
  return out;
}

// --- Tasks on the UI thread, as the runtime delivers its completions and events ----------------

std::deque<std::function<void()>>& tasks() {
  static std::deque<std::function<void()>> queue;
  return queue;
}

constexpr UINT RUN_TASK = WM_APP + 7;

LRESULT CALLBACK task_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == RUN_TASK && !tasks().empty()) {
    std::function<void()> task = std::move(tasks().front());
    tasks().pop_front();
    task();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND task_window() {
  static HWND window = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &task_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VantrelFakeWebView2Tasks";
    RegisterClassExW(&window_class);
    return CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           window_class.hInstance, nullptr);
  }();
  return window;
}

void post(std::function<void()> task) {
  tasks().push_back(std::move(task));
  PostMessageW(task_window(), RUN_TASK, 0, 0);
}

// --- COM plumbing -------------------------------------------------------------------------------

/// Reference counting and QueryInterface over `Stub`, answering for `iids` besides IUnknown.
template <class Stub>
class Object : public Stub {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<Stub*>(this);
    }
    for (const IID* known : iids_) {
      if (IsEqualIID(iid, *known)) {
        *out = static_cast<Stub*>(this);
      }
    }
    if (*out == nullptr) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

 protected:
  explicit Object(std::vector<const IID*> iids) : iids_(std::move(iids)) {}
  virtual ~Object() = default;

 private:
  std::vector<const IID*> iids_;
  ULONG references_ = 1;
};

template <class Interface>
class Held {
 public:
  Held() = default;
  explicit Held(Interface* pointer) : pointer_(pointer) {
    if (pointer_ != nullptr) {
      pointer_->AddRef();
    }
  }
  Interface* get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  Interface* operator->() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;  // kept until the process ends, as the page's handlers are
};

// --- Settings -----------------------------------------------------------------------------------

class Settings final : public Object<StubICoreWebView2Settings9> {
 public:
  Settings()
      : Object({&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                &IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings4,
                &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6,
                &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8,
                &IID_ICoreWebView2Settings9}) {}

#define VANTREL_FAKE_SETTING(name)                                              \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                   \
    record("settings", "\"name\":\"" #name "\",\"value\":" + json_bool(value)); \
    return S_OK;                                                                \
  }
  VANTREL_FAKE_SETTING(IsScriptEnabled)
  VANTREL_FAKE_SETTING(IsStatusBarEnabled)
  VANTREL_FAKE_SETTING(AreDefaultContextMenusEnabled)
  VANTREL_FAKE_SETTING(IsZoomControlEnabled)
  VANTREL_FAKE_SETTING(AreDevToolsEnabled)
  VANTREL_FAKE_SETTING(IsGeneralAutofillEnabled)
  VANTREL_FAKE_SETTING(IsPinchZoomEnabled)
  VANTREL_FAKE_SETTING(IsSwipeNavigationEnabled)
  VANTREL_FAKE_SETTING(IsNonClientRegionSupportEnabled)
#undef VANTREL_FAKE_SETTING
};

// --- Event arguments ----------------------------------------------------------------------------

class NavigationStartingArgs final : public Object<StubICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationStartingArgs(std::wstring uri)
      : Object({&IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  BOOL cancel() const { return cancel_; }

 private:
  std::wstring uri_;
  BOOL cancel_ = FALSE;
};

class NewWindowRequestedArgs final : public Object<StubICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowRequestedArgs(std::wstring uri)
      : Object({&IID_ICoreWebView2NewWindowRequestedEventArgs}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    new_window_set_ = true;
    new_window_null_ = window == nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* initiated) override {
    *initiated = TRUE;
    return S_OK;
  }
  std::string fields() const {
    return "\"handled\":" + json_bool(handled_) +
           ",\"new_window_set\":" + json_bool(new_window_set_ ? TRUE : FALSE) +
           ",\"new_window_null\":" + json_bool(new_window_null_ ? TRUE : FALSE);
  }

 private:
  std::wstring uri_;
  BOOL handled_ = FALSE;
  bool new_window_set_ = false;
  bool new_window_null_ = false;
};

class DownloadStartingArgs final : public Object<StubICoreWebView2DownloadStartingEventArgs> {
 public:
  explicit DownloadStartingArgs(std::wstring proposed)
      : Object({&IID_ICoreWebView2DownloadStartingEventArgs}), path_(std::move(proposed)) {}
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
    return copy_out(path_, path);
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
    result_path_set_ = true;
    path_ = path != nullptr ? path : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  std::string fields() const {
    return "\"result_path\":" + json_string(path_.c_str()) +
           ",\"result_path_set\":" + json_bool(result_path_set_ ? TRUE : FALSE) +
           ",\"handled\":" + json_bool(handled_) + ",\"cancel\":" + json_bool(cancel_);
  }

 private:
  std::wstring path_;
  bool result_path_set_ = false;
  BOOL handled_ = FALSE;
  BOOL cancel_ = FALSE;
};

class WebMessageArgs final : public Object<StubICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageArgs(std::wstring source, std::wstring message)
      : Object({&IID_ICoreWebView2WebMessageReceivedEventArgs}),
        source_(std::move(source)),
        message_(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    return copy_out(source_, source);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override {
    return copy_out(message_, message);
  }

 private:
  std::wstring source_;
  std::wstring message_;
};

// --- The web view, its controller and environment ----------------------------------------------

class WebView final : public Object<StubICoreWebView2_4> {
 public:
  WebView()
      : Object({&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3,
                &IID_ICoreWebView2_4}) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    record("get_Settings");
    settings_->AddRef();
    *settings = settings_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    record("Navigate", "\"uri\":" + json_string(uri));
    start_uri_ = uri != nullptr ? uri : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    const std::size_t index = scripts_++;
    save_script(index, script);
    record("AddScriptToExecuteOnDocumentCreated", "\"index\":" + std::to_string(index));
    if (handler != nullptr) {
      Held<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> held(handler);
      post([held, index] { held->Invoke(S_OK, (L"script-" + std::to_wstring(index)).c_str()); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override {
    record("PostWebMessageAsString", "\"message\":" + json_string(message));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override {
    record("PostWebMessageAsJson", "\"message\":" + json_string(message));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) override {
    *contains = full_screen_;
    return S_OK;
  }

#define VANTREL_FAKE_EVENT(event, handler_type)                                               \
  HRESULT STDMETHODCALLTYPE add_##event(handler_type* handler, EventRegistrationToken* token) \
      override {                                                                              \
    record("add_" #event);                                                                    \
    event##_ = Held<handler_type>(handler);                                                   \
    token->value = ++tokens_;                                                                 \
    return S_OK;                                                                              \
  }                                                                                           \
  Held<handler_type> event##_;
  VANTREL_FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  VANTREL_FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  VANTREL_FAKE_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
  VANTREL_FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  VANTREL_FAKE_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
  VANTREL_FAKE_EVENT(ContainsFullScreenElementChanged,
                     ICoreWebView2ContainsFullScreenElementChangedEventHandler)
#undef VANTREL_FAKE_EVENT

  std::wstring start_uri_;
  BOOL full_screen_ = FALSE;

 private:
  ICoreWebView2Settings9* settings_ = new Settings();
  std::size_t scripts_ = 0;
  INT64 tokens_ = 0;
};

class Controller final : public Object<StubICoreWebView2Controller> {
 public:
  Controller() : Object({&IID_ICoreWebView2Controller}) {}

  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
    record("get_CoreWebView2");
    web_view_->AddRef();
    *web_view = web_view_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    record("put_IsVisible", "\"value\":" + json_bool(visible));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    record("put_Bounds", "\"rect\":" + json_rect(bounds));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    record("Close");
    return S_OK;
  }

  WebView* web_view_ = new WebView();
};

void play_page_events(WebView* view, HWND host);

class Environment final : public Object<StubICoreWebView2Environment> {
 public:
  Environment() : Object({&IID_ICoreWebView2Environment}) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(parent, GWL_STYLE));
    HWND root = GetAncestor(parent, GA_ROOT);
    record("CreateCoreWebView2Controller",
           "\"parent_is_child\":" + json_bool((style & WS_CHILD) != 0 ? TRUE : FALSE) +
               ",\"parent_is_root\":" + json_bool(root == parent ? TRUE : FALSE));
    Held<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> held(handler);
    post([held, parent] {
      auto* controller = new Controller();
      WebView* view = controller->web_view_;
      record("controller_completed");
      held->Invoke(S_OK, controller);
      record("controller_handler_returned");
      controller->Release();  // the back end holds its own reference now
      play_page_events(view, parent);
    });
    return S_OK;
  }
};

// --- The page's events --------------------------------------------------------------------------

std::string window_fields(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  const auto style = static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE));
  return "\"style\":" + std::to_string(style) + ",\"rect\":" + json_rect(rect) +
         ",\"monitor\":" + json_rect(monitor.rcMonitor);
}

void navigation(WebView* view, const std::string& label, const std::wstring& uri) {
  if (!view->NavigationStarting_) {
    record("missing_handler", "\"event\":\"NavigationStarting\"");
    return;
  }
  auto* args = new NavigationStartingArgs(uri);
  view->NavigationStarting_->Invoke(view, args);
  record("NavigationStarting", "\"case\":" + json_string(label) +
                                   ",\"uri\":" + json_string(uri.c_str()) +
                                   ",\"cancel\":" + json_bool(args->cancel()));
  args->Release();
}

void full_screen(WebView* view, HWND main_window, BOOL contains) {
  record("window_before_full_screen_change", window_fields(main_window));
  view->full_screen_ = contains;
  view->ContainsFullScreenElementChanged_->Invoke(view, nullptr);
}

/// The page's events, one per turn of the message loop, each after the one before has been
/// handled and the messages it caused have been processed.
std::deque<std::function<void()>>& steps() {
  static std::deque<std::function<void()>> queue;
  return queue;
}

void run_steps() {
  if (steps().empty()) {
    return;
  }
  post([] {
    std::function<void()> step = std::move(steps().front());
    steps().pop_front();
    step();
    run_steps();
  });
}

void play_page_events(WebView* view, HWND host) {
  HWND main_window = GetAncestor(host, GA_ROOT);
  const std::wstring start = view->start_uri_;
  steps().push_back(
      [view, start] { navigation(view, "same-origin", start + L"contract/page?q=1#part"); });
  steps().push_back([view] { navigation(view, "off-origin", L"https://elsewhere.example/page"); });
  steps().push_back([view] { navigation(view, "unparsable", L"https://exa mple.com/"); });
  steps().push_back([view, start] {
    if (!view->NewWindowRequested_) {
      record("missing_handler", "\"event\":\"NewWindowRequested\"");
      return;
    }
    auto* args = new NewWindowRequestedArgs(start + L"popup");
    view->NewWindowRequested_->Invoke(view, args);
    record("NewWindowRequested", args->fields());
    args->Release();
  });
  steps().push_back([view] {
    if (!view->DownloadStarting_) {
      record("missing_handler", "\"event\":\"DownloadStarting\"");
      return;
    }
    auto* args = new DownloadStartingArgs(L"C:\\users\\tester\\Downloads\\report (1).pdf");
    view->DownloadStarting_->Invoke(view, args);
    record("DownloadStarting", args->fields());
    args->Release();
  });
  steps().push_back([view, start] {
    if (!view->WebMessageReceived_) {
      record("missing_handler", "\"event\":\"WebMessageReceived\"");
      return;
    }
    auto* args = new WebMessageArgs(start,
                                    L"{\"id\":1,\"command\":\"opener:open_url\",\"arguments\":{"
                                    L"\"url\":\"https://x.example/\"}}");
    record("WebMessageReceived");
    view->WebMessageReceived_->Invoke(view, args);
    record("WebMessageReceived_returned");
    args->Release();
  });
  if (!view->ContainsFullScreenElementChanged_) {
    record("missing_handler", "\"event\":\"ContainsFullScreenElementChanged\"");
  } else {
    for (const BOOL contains : {TRUE, FALSE}) {
      steps().push_back(
          [view, main_window, contains] { full_screen(view, main_window, contains); });
      steps().push_back([main_window, contains] {
        record("window_after_full_screen_change",
               "\"contains\":" + json_bool(contains) + "," + window_fields(main_window));
      });
    }
  }
  steps().push_back([view, host, main_window] {
    if (!view->WindowCloseRequested_) {
      record("missing_handler", "\"event\":\"WindowCloseRequested\"");
      return;
    }
    view->WindowCloseRequested_->Invoke(view, nullptr);
    record("WindowCloseRequested",
           "\"host_exists\":" + json_bool(IsWindow(host)) +
               ",\"main_exists\":" + json_bool(IsWindow(main_window)) +
               ",\"main_visible\":" + json_bool(IsWindowVisible(main_window)));
  });
  steps().push_back([main_window] {
    record("WM_CLOSE");
    PostMessageW(main_window, WM_CLOSE, 0, 0);
  });
  run_steps();
}

}  // namespace

HRESULT webview2_stub_called(const char* method) {
  record("unexpected", "\"method\":" + json_string(std::string(method)));
  return E_NOTIMPL;
}

// --- The loader's exports -----------------------------------------------------------------------

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder,
                                                    LPWSTR* versionInfo) {
  record("GetAvailableCoreWebView2BrowserVersionString",
         "\"browser_folder\":" + json_string(browserExecutableFolder));
  return copy_out(L"130.0.2849.80", versionInfo);
}

STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
  BOOL single_sign_on = FALSE;
  if (environmentOptions != nullptr) {
    environmentOptions->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on);
  }
  record("CreateCoreWebView2EnvironmentWithOptions",
         "\"browser_folder\":" + json_string(browserExecutableFolder) +
             ",\"data_folder\":" + json_string(userDataFolder) + ",\"browser_arguments\":" +
             option(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments,
                    environmentOptions) +
             ",\"language\":" +
             option(&ICoreWebView2EnvironmentOptions::get_Language, environmentOptions) +
             ",\"target_version\":" +
             option(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion,
                    environmentOptions) +
             ",\"single_sign_on\":" + json_bool(single_sign_on) +
             ",\"thread_has_window\":" + json_bool(IsGUIThread(FALSE)));
  if (environmentCreatedHandler == nullptr) {
    return E_POINTER;
  }
  Held<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> held(environmentCreatedHandler);
  post([held] {
    auto* environment = new Environment();
    record("environment_completed");
    held->Invoke(S_OK, environment);
    environment->Release();
  });
  return S_OK;
}
