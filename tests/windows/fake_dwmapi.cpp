// A stand-in for dwmapi.dll that records which DWM attributes the program sets on its windows
// (Wine's own DWM accepts them and shows nothing). Loaded from the program's folder with
// WINEDLLOVERRIDES="dwmapi=n,b". With VANTREL_DWM_REFUSE=<attribute> it refuses that attribute
// with E_INVALIDARG, as a Windows older than the attribute does.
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
  wchar_t refused[16] = {};
  const DWORD length = GetEnvironmentVariableW(L"VANTREL_DWM_REFUSE", refused, 16);
  if (length > 0 && length < 16 && std::wstring(refused) == std::to_wstring(attribute)) {
    return E_INVALIDARG;
  }
  return S_OK;
}
