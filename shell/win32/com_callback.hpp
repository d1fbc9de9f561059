// COM objects for WebView2's completion and event handlers, built from a C++ callable. Each
// handler interface has one method, Invoke; its signature is taken from the interface itself.
#pragma once

#include <objbase.h>

#include <functional>
#include <utility>

#include "com_object.hpp"
#include "handles.hpp"

namespace shell::win32 {
namespace detail {

template <class Interface, class Invoke>
class Callback;

template <class Interface, class... Arguments>
class Callback<Interface, HRESULT (Interface::*)(Arguments...)> final
    : public ComObject<Interface> {
 public:
  Callback(const IID& iid, std::function<HRESULT(Arguments...)> function)
      : ComObject<Interface>(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    return function_(arguments...);
  }

 private:
  std::function<HRESULT(Arguments...)> function_;
};

}  // namespace detail

/// A new handler object of type `Interface` (whose IID is `iid`) that calls `function`.
template <class Interface, class Function>
ComPtr<Interface> make_callback(const IID& iid, Function function) {
  using Object = detail::Callback<Interface, decltype(&Interface::Invoke)>;
  return ComPtr<Interface>::adopt(new Object(iid, std::move(function)));
}

}  // namespace shell::win32
