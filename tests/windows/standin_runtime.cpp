// A stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll, the library that Microsoft's
// WebView2 loader looks for in a runtime's folder and asks for the environment. It writes the
// name of each call to the file VANTREL_STANDIN_RECORD names and refuses to make an environment:
// a test learns whether the loader linked into the program found it, not what a runtime does.
#include <objbase.h>
#include <windows.h>

namespace {

void record(const char* call) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"VANTREL_STANDIN_RECORD", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return;
  }
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD written = 0;
  WriteFile(file, call, static_cast<DWORD>(lstrlenA(call)), &written, nullptr);
  WriteFile(file, "\n", 1, &written, nullptr);
  CloseHandle(file);
}

}  // namespace

// The arguments are the loader's business; the stand-in reads none of them.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(BOOL /*check_running_instance*/,
                                                int /*runtime_type*/, PCWSTR /*data_folder*/,
                                                IUnknown* /*options*/, IUnknown* /*handler*/) {
  record("CreateWebViewEnvironmentWithOptionsInternal");
  return E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return S_FALSE;
}
