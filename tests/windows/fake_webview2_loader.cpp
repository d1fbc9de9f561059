// A stand-in for WebView2Loader.dll and the runtime behind it, for contract tests of the back end.
// It exports the loader's two entry points with the SDK's own declarations, answers with fake
// environment, controller, web view and settings objects, and writes every call it sees as one
// JSON object per line to <VANTREL_WEBVIEW2_RECORD>/record.jsonl (each document-created script
// also to script-<n>.js). Once the controller has been handed over it plays a fixed script of
// page events on the UI thread, records what the back end did with each, and closes the main
// window. Methods the back end is not expected to call answer E_NOTIMPL and are recorded as
// "unexpected".
//
// It is as strict about references as the runtime: it counts every reference to the objects it
// hands out, never frees them, and records "released_twice" for a Release past zero; when the
// process ends it records "leaked" for every object the back end still holds and "never_closed"
// for every controller that was not Close()d.
//
// With VANTREL_WEBVIEW2_HOLD=environment or controller, that completion waits until the test
// releases it (RELEASE_HELD below), as a slow first start of the runtime keeps it waiting.
//
// With VANTREL_WEBVIEW2_MODE=live it plays no script: it records the window-level calls of the
// back end (bounds, visibility, focus, position, reload, close) while a test drives the real
// window, and raises events when the test posts a message to its task window (the message-only
// window of class "VantrelFakeWebView2Tasks"): see LiveEvent below.
#include <windows.h>

#include <WebView2.h>

#include <cstdio>
#include <cwchar>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fake_record.hpp"
#include "webview2_stubs.hpp"

namespace {

using fake::json_bool;
using fake::json_rect;
using fake::json_string;
using fake::record;
using fake::record_folder;
using fake::utf8;

/// E_FAIL when VANTREL_WEBVIEW2_FAIL names `call`, so that a test sees how the back end takes a
/// failing step; S_OK otherwise.
HRESULT injected_failure(const char* call) {
  wchar_t named[128] = {};
  const DWORD length = GetEnvironmentVariableW(L"VANTREL_WEBVIEW2_FAIL", named, 128);
  if (length == 0 || length >= 128 || utf8(named) != call) {
    return S_OK;
  }
  record("injected_failure", "\"at\":" + json_string(std::string(call)));
  return E_FAIL;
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

void raise_live_event(UINT message, WPARAM wparam);

LRESULT CALLBACK task_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message > RUN_TASK && message < WM_APP + 16) {
    raise_live_event(message, wparam);
    return 0;
  }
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

/// Completions that wait for the test (VANTREL_WEBVIEW2_HOLD).
std::vector<std::function<void()>>& held_completions() {
  static std::vector<std::function<void()>> held;
  return held;
}

/// Posts the completion `task` of `what` ("environment", "controller"), or keeps it for the
/// test when VANTREL_WEBVIEW2_HOLD names it.
void complete(const wchar_t* what, std::function<void()> task) {
  wchar_t hold[32] = {};
  const DWORD length = GetEnvironmentVariableW(L"VANTREL_WEBVIEW2_HOLD", hold, 32);
  if (length > 0 && length < 32 && std::wstring(hold) == what) {
    record("completion_held", "\"what\":" + json_string(what));
    held_completions().push_back(std::move(task));
    task_window();  // for the test's release
    return;
  }
  post(std::move(task));
}

// --- COM plumbing -------------------------------------------------------------------------------

/// What every fake object tells the reference check at the end.
class Counted {
 public:
  virtual ~Counted() = default;
  virtual const char* name() const = 0;
  /// References beyond those the fake itself keeps.
  virtual long held_by_others() const = 0;
};

std::vector<const Counted*>& objects() {
  static std::vector<const Counted*> all;
  return all;
}

/// Reference counting and QueryInterface over `Stub`, answering for `iids` besides IUnknown. An
/// object is never freed, so that a reference used after its last Release is recorded rather than
/// a crash of its own; the check at the end finds what was never released.
template <class Stub>
class Object : public Stub, public Counted {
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
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    if (references_ == 0) {
      record("released_twice", "\"object\":" + json_string(std::string(name())));
      return 0;
    }
    return static_cast<ULONG>(--references_);
  }
  long held_by_others() const override { return references_ - kept_; }

  /// The fake gives up the reference it was made with (it keeps only a plain pointer).
  void let_go() { Release(); }

 protected:
  /// Starts with one reference, the maker's; `kept` of them belong to the fake for good (a
  /// controller's own web view, a web view's own settings).
  explicit Object(std::vector<const IID*> iids, long kept = 0)
      : iids_(std::move(iids)), kept_(kept) {
    objects().push_back(this);
  }

 private:
  std::vector<const IID*> iids_;
  long references_ = 1;
  long kept_;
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
  const char* name() const override { return "Settings"; }
  Settings()
      : Object(
            {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
             &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6,
             &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8, &IID_ICoreWebView2Settings9},
            1) {}

#define VANTREL_FAKE_SETTING(name)                                              \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                   \
    record("settings", "\"name\":\"" #name "\",\"value\":" + json_bool(value)); \
    return injected_failure("put_" #name);                                      \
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
  const char* name() const override { return "NavigationStartingArgs"; }
  /// `readable` false: the target cannot be read (get_Uri fails).
  explicit NavigationStartingArgs(std::wstring uri, bool readable = true)
      : Object({&IID_ICoreWebView2NavigationStartingEventArgs}),
        uri_(std::move(uri)),
        readable_(readable) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    if (!readable_) {
      *uri = nullptr;
      return E_OUTOFMEMORY;
    }
    return copy_out(uri_, uri);
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  // Every navigation of the fake page follows a click of the user's.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* initiated) override {
    asked_user_initiated_ = true;
    *initiated = TRUE;
    return S_OK;
  }
  BOOL cancel() const { return cancel_; }
  bool asked_user_initiated() const { return asked_user_initiated_; }

 private:
  std::wstring uri_;
  bool readable_;
  BOOL cancel_ = FALSE;
  bool asked_user_initiated_ = false;
};

class NewWindowRequestedArgs final : public Object<StubICoreWebView2NewWindowRequestedEventArgs> {
 public:
  const char* name() const override { return "NewWindowRequestedArgs"; }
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
  const char* name() const override { return "DownloadStartingArgs"; }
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
  const char* name() const override { return "WebMessageArgs"; }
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

class ProcessFailedArgs final : public Object<StubICoreWebView2ProcessFailedEventArgs> {
 public:
  const char* name() const override { return "ProcessFailedArgs"; }
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
      : Object({&IID_ICoreWebView2ProcessFailedEventArgs}), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class MoveFocusRequestedArgs final : public Object<StubICoreWebView2MoveFocusRequestedEventArgs> {
 public:
  const char* name() const override { return "MoveFocusRequestedArgs"; }
  explicit MoveFocusRequestedArgs(COREWEBVIEW2_MOVE_FOCUS_REASON reason)
      : Object({&IID_ICoreWebView2MoveFocusRequestedEventArgs}), reason_(reason) {}
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_MOVE_FOCUS_REASON* reason) override {
    *reason = reason_;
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
  BOOL handled() const { return handled_; }

 private:
  COREWEBVIEW2_MOVE_FOCUS_REASON reason_;
  BOOL handled_ = FALSE;
};

// --- The web view, its controller and environment ----------------------------------------------

class WebView final : public Object<StubICoreWebView2_4> {
 public:
  const char* name() const override { return "WebView"; }
  WebView()
      : Object(
            {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4},
            1) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    record("get_Settings");
    settings_->AddRef();
    *settings = settings_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    record("Navigate", "\"uri\":" + json_string(uri));
    start_uri_ = uri != nullptr ? uri : L"";
    source_ = start_uri_;
    return injected_failure("Navigate");
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return copy_out(source_, uri); }
  HRESULT STDMETHODCALLTYPE Reload() override {
    record("Reload", "\"uri\":" + json_string(source_.c_str()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    const std::size_t index = scripts_++;
    save_script(index, script);
    record("AddScriptToExecuteOnDocumentCreated", "\"index\":" + std::to_string(index));
    if (FAILED(injected_failure("AddScriptToExecuteOnDocumentCreated"))) {
      return E_FAIL;
    }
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
  // Completes at once, or, while the page hangs, once it answers again.
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    record("ExecuteScript", "\"script\":" + json_string(script) + ",\"hung\":" + json_bool(hung_));
    Held<ICoreWebView2ExecuteScriptCompletedHandler> held(handler);
    scripts_waiting_.push_back([held] { held->Invoke(S_OK, L"0"); });
    if (!hung_) {
      answer();
    }
    return S_OK;
  }
  /// The page runs scripts again: the scripts sent meanwhile complete.
  void answer() {
    hung_ = FALSE;
    for (auto& completion : scripts_waiting_) {
      post(std::move(completion));
    }
    scripts_waiting_.clear();
  }
  BOOL hung_ = FALSE;
  std::vector<std::function<void()>> scripts_waiting_;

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
    return injected_failure("add_" #event);                                                   \
  }                                                                                           \
  Held<handler_type> event##_;
  VANTREL_FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  VANTREL_FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  VANTREL_FAKE_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
  VANTREL_FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  VANTREL_FAKE_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
  VANTREL_FAKE_EVENT(ContainsFullScreenElementChanged,
                     ICoreWebView2ContainsFullScreenElementChangedEventHandler)
  VANTREL_FAKE_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
  VANTREL_FAKE_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
#undef VANTREL_FAKE_EVENT

  std::wstring start_uri_;
  std::wstring source_;
  BOOL full_screen_ = FALSE;

 private:
  ICoreWebView2Settings9* settings_ = new Settings();
  std::size_t scripts_ = 0;
  INT64 tokens_ = 0;
};

class Controller final : public Object<StubICoreWebView2Controller> {
 public:
  const char* name() const override { return "Controller"; }
  Controller() : Object({&IID_ICoreWebView2Controller}) {}

  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
    record("get_CoreWebView2");
    web_view_->AddRef();
    *web_view = web_view_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    record("put_IsVisible", "\"value\":" + json_bool(visible));
    return injected_failure("put_IsVisible");
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    record("put_Bounds", "\"rect\":" + json_rect(bounds));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    record("Close");
    closed_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    record("MoveFocus", "\"reason\":" + std::to_string(static_cast<int>(reason)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    record("NotifyParentWindowPositionChanged");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* handler,
                         EventRegistrationToken* token) override {
    record("add_MoveFocusRequested");
    MoveFocusRequested_ = Held<ICoreWebView2MoveFocusRequestedEventHandler>(handler);
    token->value = 1;
    return injected_failure("add_MoveFocusRequested");
  }

  WebView* web_view_ = new WebView();
  Held<ICoreWebView2MoveFocusRequestedEventHandler> MoveFocusRequested_;
  HWND parent_ = nullptr;
  bool closed_ = false;
};

std::vector<const Controller*>& controllers() {
  static std::vector<const Controller*> all;
  return all;
}

/// The controller the back end holds now (live mode), for the events a test raises.
Controller*& live_controller() {
  static Controller* controller = nullptr;
  return controller;
}

bool live_mode() {
  wchar_t mode[16] = {};
  return GetEnvironmentVariableW(L"VANTREL_WEBVIEW2_MODE", mode, 16) > 0 &&
         std::wstring(mode) == L"live";
}

void play_page_events(WebView* view, HWND host);

class Environment final : public Object<StubICoreWebView2Environment> {
 public:
  const char* name() const override { return "Environment"; }
  Environment() : Object({&IID_ICoreWebView2Environment}) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(parent, GWL_STYLE));
    HWND root = GetAncestor(parent, GA_ROOT);
    record("CreateCoreWebView2Controller",
           "\"parent_is_child\":" + json_bool((style & WS_CHILD) != 0 ? TRUE : FALSE) +
               ",\"parent_is_root\":" + json_bool(root == parent ? TRUE : FALSE));
    if (FAILED(injected_failure("CreateCoreWebView2Controller"))) {
      return E_FAIL;
    }
    Held<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> held(handler);
    complete(L"controller", [held, parent] {
      auto* controller = new Controller();
      controller->parent_ = parent;
      WebView* view = controller->web_view_;
      record("controller_completed");
      held->Invoke(S_OK, controller);
      record("controller_handler_returned");
      controllers().push_back(controller);
      controller->let_go();  // the back end holds its own reference now, or none
      if (live_mode()) {
        live_controller() = controller;
        return;
      }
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

void navigation(WebView* view, const std::string& label, const std::wstring& uri,
                bool readable = true) {
  if (!view->NavigationStarting_) {
    record("missing_handler", "\"event\":\"NavigationStarting\"");
    return;
  }
  auto* args = new NavigationStartingArgs(uri, readable);
  view->NavigationStarting_->Invoke(view, args);
  record("NavigationStarting",
         "\"case\":" + json_string(label) + ",\"uri\":" + json_string(uri.c_str()) +
             ",\"cancel\":" + json_bool(args->cancel()) +
             ",\"asked_user_initiated\":" + json_bool(args->asked_user_initiated() ? TRUE : FALSE));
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
  steps().push_back([view, start] { navigation(view, "unreadable", start + L"same", false); });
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

// --- Live mode: events a test raises ------------------------------------------------------------

/// Messages a test posts to the task window; wparam carries the detail.
enum LiveEvent : UINT {
  RAISE_PROCESS_FAILED = WM_APP + 8,        // wparam: COREWEBVIEW2_PROCESS_FAILED_KIND
  RAISE_MOVE_FOCUS_REQUESTED = WM_APP + 9,  // wparam: COREWEBVIEW2_MOVE_FOCUS_REASON
  NAVIGATE_TO_SECOND_PAGE = WM_APP + 10,    // the page goes to <start>live/second-page
  // The window moved to a monitor of another DPI (wparam): WM_DPICHANGED with the rectangle
  // Windows suggests, sent from inside the program's process as the system sends it (its pointer
  // would mean nothing in another process).
  CHANGE_DPI = WM_APP + 11,
  RELEASE_HELD = WM_APP + 12,        // the held completion (VANTREL_WEBVIEW2_HOLD) goes ahead
  PAGE_ANSWERS = WM_APP + 13,        // a hung page runs scripts again
  PAGE_FULL_SCREEN = WM_APP + 14,    // wparam 1: an element of the page goes full screen; 0: back
  PAGE_CLOSE_REQUEST = WM_APP + 15,  // the page calls window.close()
};

void send_dpi_changed(HWND window, UINT dpi) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const auto old_dpi = static_cast<int>(GetDpiForWindow(window));
  RECT suggested{rect.left, rect.top,
                 rect.left + MulDiv(rect.right - rect.left, static_cast<int>(dpi), old_dpi),
                 rect.top + MulDiv(rect.bottom - rect.top, static_cast<int>(dpi), old_dpi)};
  record("WM_DPICHANGED",
         "\"dpi\":" + std::to_string(dpi) + ",\"suggested\":" + json_rect(suggested));
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

void raise_live_event(UINT message, WPARAM wparam) {
  if (message == RELEASE_HELD) {
    record("completion_released");
    for (auto& completion : held_completions()) {
      post(std::move(completion));
    }
    held_completions().clear();
    return;
  }
  Controller* controller = live_controller();
  if (controller == nullptr) {
    record("live_event_without_controller");
    return;
  }
  WebView* view = controller->web_view_;
  if (message == RAISE_PROCESS_FAILED && view->ProcessFailed_) {
    const auto kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(wparam);
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
      view->hung_ = TRUE;  // a script that loops for ever
    }
    record("ProcessFailed", "\"kind\":" + std::to_string(static_cast<int>(kind)));
    auto* args = new ProcessFailedArgs(kind);
    view->ProcessFailed_->Invoke(view, args);
    args->Release();
  } else if (message == RAISE_MOVE_FOCUS_REQUESTED && controller->MoveFocusRequested_) {
    const auto reason = static_cast<COREWEBVIEW2_MOVE_FOCUS_REASON>(wparam);
    auto* args = new MoveFocusRequestedArgs(reason);
    controller->MoveFocusRequested_->Invoke(controller, args);
    record("MoveFocusRequested", "\"reason\":" + std::to_string(static_cast<int>(reason)) +
                                     ",\"handled\":" + json_bool(args->handled()));
    args->Release();
  } else if (message == PAGE_ANSWERS) {
    record("PageAnswers", "\"scripts_waiting\":" + std::to_string(view->scripts_waiting_.size()));
    view->answer();
  } else if (message == PAGE_FULL_SCREEN && view->ContainsFullScreenElementChanged_) {
    view->full_screen_ = wparam != 0 ? TRUE : FALSE;
    record("ContainsFullScreenElementChanged", "\"contains\":" + json_bool(view->full_screen_));
    view->ContainsFullScreenElementChanged_->Invoke(view, nullptr);
  } else if (message == PAGE_CLOSE_REQUEST && view->WindowCloseRequested_) {
    record("WindowCloseRequested");
    view->WindowCloseRequested_->Invoke(view, nullptr);
  } else if (message == CHANGE_DPI) {
    send_dpi_changed(GetAncestor(controller->parent_, GA_ROOT), static_cast<UINT>(wparam));
  } else if (message == NAVIGATE_TO_SECOND_PAGE && view->SourceChanged_) {
    view->source_ = view->start_uri_ + L"live/second-page";
    view->SourceChanged_->Invoke(view, nullptr);
    record("SourceChanged", "\"uri\":" + json_string(view->source_.c_str()));
  } else {
    record("live_event_without_handler", "\"message\":" + std::to_string(message));
  }
}

}  // namespace

/// The reference check at the process's end: whatever the back end still holds of the runtime's
/// objects was leaked, and a controller it never closed keeps its browser processes to the end.
BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
  if (reason != DLL_PROCESS_DETACH) {
    return TRUE;
  }
  for (const Counted* object : objects()) {
    if (object->held_by_others() > 0) {
      record("leaked", "\"object\":" + json_string(std::string(object->name())) +
                           ",\"references\":" + std::to_string(object->held_by_others()));
    }
  }
  for (const Controller* controller : controllers()) {
    if (!controller->closed_) {
      record("never_closed");
    }
  }
  record("process_detach");
  return TRUE;
}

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

/// Compares dotted versions number by number, as the loader does (channel names aside).
STDAPI CompareBrowserVersions(PCWSTR version1, PCWSTR version2, int* result) {
  if (version1 == nullptr || version2 == nullptr || result == nullptr) {
    return E_INVALIDARG;
  }
  *result = 0;
  const wchar_t* left = version1;
  const wchar_t* right = version2;
  while (*result == 0 && (*left != L'\0' || *right != L'\0')) {
    wchar_t* left_end = nullptr;
    wchar_t* right_end = nullptr;
    const unsigned long a = std::wcstoul(left, &left_end, 10);
    const unsigned long b = std::wcstoul(right, &right_end, 10);
    *result = a < b ? -1 : a > b ? 1 : 0;
    left = *left_end == L'.' ? left_end + 1 : left_end;
    right = *right_end == L'.' ? right_end + 1 : right_end;
    if (left == left_end && right == right_end) {
      break;
    }
  }
  return S_OK;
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
  if (FAILED(injected_failure("CreateCoreWebView2EnvironmentWithOptions"))) {
    return E_FAIL;
  }
  Held<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> held(environmentCreatedHandler);
  complete(L"environment", [held] {
    auto* environment = new Environment();
    record("environment_completed");
    held->Invoke(S_OK, environment);
    environment->let_go();
  });
  return S_OK;
}
