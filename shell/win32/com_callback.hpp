// COM objects for WebView2's completion and event handlers, built from a C++ callable. Each
// handler interface has one method, Invoke; its signature is taken from the interface itself.
#pragma once

#include <objbase.h>

#include <atomic>
#include <functional>
#include <utility>

#include "handles.hpp"

namespace shell::win32 {
namespace detail {

template <class Interface, class Invoke>
class Callback;

template <class Interface, class... Arguments>
class Callback<Interface, HRESULT (Interface::*)(Arguments...)> final : public Interface {
 public:
  Callback(const IID& iid, std::function<HRESULT(Arguments...)> function)
      : iid_(iid), function_(std::move(function)) {}
  Callback(const Callback&) = delete;
  Callback& operator=(const Callback&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    return function_(arguments...);
  }

 private:
  ~Callback() = default;

  const IID& iid_;
  std::function<HRESULT(Arguments...)> function_;
  std::atomic<ULONG> references_{1};
};

}  // namespace detail

/// A new handler object of type `Interface` (whose IID is `iid`) that calls `function`.
template <class Interface, class Function>
ComPtr<Interface> make_callback(const IID& iid, Function function) {
  using Object = detail::Callback<Interface, decltype(&Interface::Invoke)>;
  return ComPtr<Interface>::adopt(new Object(iid, std::move(function)));
}

}  // namespace shell::win32
