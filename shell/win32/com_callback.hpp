// COM objects for WebView2's completion and event handlers, built from a C++ callable. Each
// handler interface has one method, Invoke; its signature is taken from the interface itself. The
// object keeps the callable as it is: a COM object is shared by reference, never copied, so no
// type-erased wrapper (and none of its copying code) is needed.
#pragma once

#include <objbase.h>

#include <utility>

#include "com_object.hpp"
#include "handles.hpp"

namespace shell::win32 {
namespace detail {

template <class Interface, class Invoke, class Function>
class Callback;

template <class Interface, class... Arguments, class Function>
class Callback<Interface, HRESULT (Interface::*)(Arguments...), Function> final
    : public ComObject<Interface> {
 public:
  Callback(const IID& iid, Function function)
      : ComObject<Interface>(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    return function_(arguments...);
  }

 private:
  Function function_;
};

}  // namespace detail

/// A new handler object of type `Interface` (whose IID is `iid`) that calls `function`.
template <class Interface, class Function>
ComPtr<Interface> make_callback(const IID& iid, Function function) {
  using Object = detail::Callback<Interface, decltype(&Interface::Invoke), Function>;
  return ComPtr<Interface>::adopt(new Object(iid, std::move(function)));
}

}  // namespace shell::win32
