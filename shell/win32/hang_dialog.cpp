/*
 * Shows the hung-page task dialog and turns the button pressed into a HangAnswer, while dismiss()
 * can end it from handlers that run inside the dialog's own message loop. ask() looks up
 * TaskDialogIndirect at run time, marks itself as asking, and passes `this` as callback data.
 * on_notification records the dialog window once it exists, so that dismiss() can post a click on
 * "Wait". A dismiss() that comes before the window exists only sets dismissed_, and the creation
 * notification then clicks "Wait" at once.
 */
#include "hang_dialog.hpp"

#include <commctrl.h>

#include <utility>

namespace shell::win32 {
namespace {

constexpr int WAIT_BUTTON = 100;
constexpr int RELOAD_BUTTON = 101;

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

/// TaskDialogIndirect, from version 6 of the common controls, which the executable's manifest
/// asks for; null when the process runs with an older version.
TaskDialogIndirectFunction task_dialog() {
  HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  if (controls == nullptr) {
    controls = LoadLibraryW(L"comctl32.dll");  // the manifest's version, through the activation
  }
  if (controls == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<TaskDialogIndirectFunction>(
      reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

}  // namespace

std::optional<HangAnswer> HangDialog::ask(HWND owner, const std::wstring& product) {
  const auto show = task_dialog();
  // A second ask() while a prompt is still up, re-entered from its loop, returns nullopt instead
  // of stacking another dialog.
  if (show == nullptr || asking_) {
    return std::nullopt;
  }
  const TASKDIALOG_BUTTON buttons[] = {
      {WAIT_BUTTON, L"Wait"},
      {RELOAD_BUTTON, L"Reload"},
  };
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = product.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszMainInstruction = L"The page is not responding";
  config.pszContent =
      L"You can wait for it to respond, or reload it. If you reload, changes you have not saved "
      L"on the page may be lost.";
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  config.nDefaultButton = WAIT_BUTTON;
  config.pfCallback = &HangDialog::on_notification;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(this);

  asking_ = true;
  dismissed_ = false;
  int button = 0;
  const HRESULT shown = show(&config, &button, nullptr, nullptr);
  asking_ = false;
  // Cleared here even if TDN_DESTROYED was not seen, so the next ask() starts with no stale
  // handle.
  dialog_ = nullptr;
  // A dismissed prompt reports nullopt even though its "Wait" click came back, and the flag is
  // reset for the next ask().
  if (FAILED(shown) || std::exchange(dismissed_, false)) {
    return std::nullopt;
  }
  // Escape and the close button mean the same as "Wait": nothing happens to the page.
  return button == RELOAD_BUTTON ? HangAnswer::reload : HangAnswer::wait;
}

void HangDialog::dismiss() {
  if (!asking_) {
    return;
  }
  dismissed_ = true;
  if (dialog_ != nullptr) {
    PostMessageW(dialog_, TDM_CLICK_BUTTON, WAIT_BUTTON, 0);
  }
}

HRESULT CALLBACK HangDialog::on_notification(HWND dialog, UINT notification, WPARAM /*wparam*/,
                                             LPARAM /*lparam*/, LONG_PTR self) {
  auto& prompt = *reinterpret_cast<HangDialog*>(self);
  if (notification == TDN_CREATED) {
    prompt.dialog_ = dialog;
    // dismiss() ran before the window existed, so the click it could not post is posted now.
    if (prompt.dismissed_) {
      PostMessageW(dialog, TDM_CLICK_BUTTON, WAIT_BUTTON, 0);
    }
  } else if (notification == TDN_DESTROYED) {
    prompt.dialog_ = nullptr;
  }
  return S_OK;
}

}  // namespace shell::win32
