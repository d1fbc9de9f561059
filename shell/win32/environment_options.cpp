/*
 * Implements WebView2's environment options as a COM object of its own. It holds three strings
 * (extra browser arguments, language and target browser version) and a single-sign-on flag, each
 * with a getter and a setter. The object starts with one reference and is deleted on its last
 * Release (ComObject). Each string getter hands the caller a fresh CoTaskMemAlloc copy that the
 * caller frees. Each string setter stores its own copy, and a null string is stored as empty.
 */
#include "environment_options.hpp"

#include <cstring>
#include <utility>

namespace shell::win32 {
namespace {

// The getters hand the caller a copy it frees with CoTaskMemFree.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  // Counts the terminating null too: "en" takes (2 + 1) × 2 = 6 bytes with Windows' two-byte
  // wchar_t.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  // On allocation failure the caller's pointer is left null.
  if (*out == nullptr) {
    return E_OUTOFMEMORY;
  }
  // c_str() supplies the terminator that the size included.
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> EnvironmentOptions::create(std::wstring browser_arguments,
                                                                   std::wstring language) {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(
      new EnvironmentOptions(std::move(browser_arguments), std::move(language)));
}

EnvironmentOptions::EnvironmentOptions(std::wstring browser_arguments, std::wstring language)
    : ComObject(IID_ICoreWebView2EnvironmentOptions),
      browser_arguments_(std::move(browser_arguments)),
      language_(std::move(language)),
      target_version_(VANTREL_WEBVIEW2_TARGET_VERSION) {}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return copy_out(browser_arguments_, value);
}

HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  // Storing null as empty means a later get returns an empty string, never null.
  browser_arguments_ = value != nullptr ? value : L"";
  return S_OK;
}

HRESULT EnvironmentOptions::get_Language(LPWSTR* value) {
  return copy_out(language_, value);
}

HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
  language_ = value != nullptr ? value : L"";
  return S_OK;
}

HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return copy_out(target_version_, value);
}

HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  target_version_ = value != nullptr ? value : L"";
  return S_OK;
}

HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (allow == nullptr) {
    return E_POINTER;
  }
  *allow = allow_single_sign_on_;
  return S_OK;
}

HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  allow_single_sign_on_ = allow;
  return S_OK;
}

}  // namespace shell::win32
