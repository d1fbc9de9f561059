// The IUnknown half of the COM objects the back end implements itself (WebView2's handlers, the
// environment options): one interface besides IUnknown, a reference count, and deletion on the
// last Release.
#pragma once

#include <objbase.h>

#include <atomic>

namespace shell::win32 {

template <class Interface>
class ComObject : public Interface {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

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

 protected:
  /// Starts with the one reference its creator holds. `iid` is the interface's IID.
  explicit ComObject(const IID& iid) : iid_(iid) {}
  // Virtual and after the interface's methods in the table, so the COM layout stays as it is.
  virtual ~ComObject() = default;

 private:
  const IID& iid_;
  std::atomic<ULONG> references_{1};
};

}  // namespace shell::win32
