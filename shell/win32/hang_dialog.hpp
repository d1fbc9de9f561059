// The hung-page prompt: a task dialog owned by the window, "Wait" or "Reload". It is modal, so it
// runs a message loop of its own while the user thinks; the window's handlers keep running in that
// loop, and when the page answers again one of them ends the prompt with dismiss().
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "window_life.hpp"

namespace shell::win32 {

class HangDialog {
 public:
  /// Shows the prompt over `owner`, titled `product`, and waits for the user: the answer, or
  /// nullopt when dismiss() ended it, the owner went away, or no task dialog could be shown.
  std::optional<HangAnswer> ask(HWND owner, const std::wstring& product);

  /// Ends the prompt that ask() shows, as if nobody had answered. Before the dialog is up, it ends
  /// as soon as it is.
  void dismiss();

 private:
  static HRESULT CALLBACK on_notification(HWND dialog, UINT notification, WPARAM wparam,
                                          LPARAM lparam, LONG_PTR self);

  HWND dialog_ = nullptr;
  bool asking_ = false;
  bool dismissed_ = false;
};

}  // namespace shell::win32
