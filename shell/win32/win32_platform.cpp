// The Windows back end: a Win32 window hosting WebView2, the Win32 message loop, and the shell's
// default handler through ShellExecuteExW.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dpi.hpp"
#include "handles.hpp"
#include "handoff_error.hpp"
#include "known_folders.hpp"
#include "main_window.hpp"
#include "page_bridge_scripts.hpp"
#include "platform.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "win32_text.hpp"
#include "window_icon.hpp"
#include "window_life.hpp"

namespace shell {
namespace win32 {
namespace {

// COM for the calling thread for as long as this lives, when it could be initialised.
class ComApartment {
 public:
  explicit ComApartment(DWORD model) : status_(CoInitializeEx(nullptr, model)) {}
  ~ComApartment() {
    if (SUCCEEDED(status_)) {
      CoUninitialize();
    }
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  HRESULT status() const { return status_; }

 private:
  HRESULT status_;
};

class Win32Platform final : public Platform {
 public:
  RunError run(std::shared_ptr<App> app, std::vector<WindowPlan> plans) override {
    // Sizes are logical pixels, scaled by each monitor's DPI, so the process handles DPI itself
    // (set already when the icon's size was read).
    become_dpi_aware();
    // WebView2 needs a single-threaded apartment on the UI thread. It lasts until the process
    // ends, which is never by returning from here after the loop has started.
    static_cast<void>(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

    // Declared before the windows, which report to it until they are gone.
    WindowSet window_set;
    std::vector<std::unique_ptr<MainWindow>> windows;
    for (WindowPlan& plan : plans) {
      auto window = MainWindow::create(app, std::move(plan), window_set);
      if (!window) {
        return window.error();
      }
      windows.push_back(std::move(window).value());
    }
    MSG message{};
    BOOL got = FALSE;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0 && got != -1) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // The last window has closed. Background workers may still be busy with hand-offs; they are
    // not waited for.
    std::exit(got == -1 ? EXIT_FAILURE : static_cast<int>(message.wParam));
  }

  result::Status<OsError> open_with_default_handler(std::string_view uri) override {
    // Runs on a blocking worker; the shell's handlers may use COM, so the worker joins an
    // apartment of its own for the call.
    const ComApartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring file = to_wide(uri);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = 0;
    info.hwnd = nullptr;
    info.lpVerb = nullptr;  // the handler's default verb
    info.lpFile = file.c_str();
    info.lpParameters = nullptr;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info) == FALSE) {
      return result::Failure(handoff_error(GetLastError(), info.hInstApp));
    }
    return {};
  }

  std::optional<std::string> user_folder(UserFolder kind) const override {
    if (kind != UserFolder::local_data) {
      return std::nullopt;  // WebView2 keeps its cache inside the data folder
    }
    const auto folder = local_app_data_folder();
    return folder ? std::optional(to_utf8(*folder)) : std::nullopt;
  }

  std::string_view bridge_transport_script() const override { return webview2_transport_script(); }

  std::optional<RgbaImage> default_window_icon() const override {
    // The large-icon size is that of the DPI the process sees: the windows' own, once it handles
    // DPI itself, which it does from here on.
    become_dpi_aware();
    auto decoded = decode_module_icon(GetModuleHandleW(nullptr));
    if (!decoded) {
      return std::nullopt;  // no icon of the configuration's own; nothing to report
    }
    return std::move(decoded).value();
  }
};

}  // namespace
}  // namespace win32

std::shared_ptr<Platform> make_native_platform() {
  return std::make_shared<win32::Win32Platform>();
}

}  // namespace shell
