// A stand-in for dwmapi.dll that records which DWM attributes the program sets on its windows
// (Wine's own DWM accepts them and shows nothing). Loaded from the program's folder with
// WINEDLLOVERRIDES="dwmapi=n,b".
#include <windows.h>

#include <string>

#include "fake_record.hpp"

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  std::string shown = "null";
  if (value != nullptr && size == sizeof(BOOL)) {
    shown = std::to_string(*static_cast<const BOOL*>(value));
  }
  wchar_t class_name[64] = {};
  GetClassNameW(window, class_name, 64);
  fake::record("DwmSetWindowAttribute", "\"window\":" + fake::json_string(class_name) +
                                            ",\"attribute\":" + std::to_string(attribute) +
                                            ",\"value\":" + shown);
  return S_OK;
}
