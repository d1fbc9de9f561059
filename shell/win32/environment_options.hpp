// The options the WebView2 environment is created with, as the COM object the loader reads.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <string>

#include "com_object.hpp"
#include "handles.hpp"

namespace shell::win32 {

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  /// Options with these browser arguments and language, the SDK's target browser version, and no
  /// single sign-on with the system's primary account.
  static ComPtr<ICoreWebView2EnvironmentOptions> create(std::wstring browser_arguments,
                                                        std::wstring language);

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  EnvironmentOptions(std::wstring browser_arguments, std::wstring language);

  std::wstring browser_arguments_;
  std::wstring language_;
  std::wstring target_version_;
  BOOL allow_single_sign_on_ = FALSE;
};

}  // namespace shell::win32
