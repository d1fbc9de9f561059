// Owners for the Win32 handles and COM pointers the back end holds: one small move-only type per
// kind, releasing on every path.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <utility>

namespace shell::win32 {

/// Owns a handle of type `Handle` and releases it with `release` unless it is null.
template <class Handle, auto release>
class Unique {
 public:
  Unique() = default;
  explicit Unique(Handle handle) : handle_(handle) {}
  ~Unique() { reset(); }
  Unique(Unique&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Unique& operator=(Unique&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.handle_, nullptr));
    }
    return *this;
  }
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset(Handle handle = nullptr) {
    if (handle_ != nullptr) {
      release(handle_);
    }
    handle_ = handle;
  }
  /// Gives up ownership without releasing, for a handle that is already going away.
  Handle release_ownership() { return std::exchange(handle_, nullptr); }

 private:
  Handle handle_ = nullptr;
};

using UniqueHandle = Unique<HANDLE, &CloseHandle>;
using UniqueIcon = Unique<HICON, &DestroyIcon>;
using UniqueBitmap = Unique<HBITMAP, &DeleteObject>;
using UniqueMemoryDc = Unique<HDC, &DeleteDC>;
using UniqueWindow = Unique<HWND, &DestroyWindow>;
/// Memory that a COM interface handed over with CoTaskMemAlloc (strings, mostly).
template <class T>
using CoTaskMem = Unique<T*, &CoTaskMemFree>;

/// A COM interface pointer holding one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      pointer_ = std::exchange(other.pointer_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  /// Takes over the reference the caller holds ("transfer full", a new object).
  static ComPtr adopt(T* pointer) {
    ComPtr owner;
    owner.pointer_ = pointer;
    return owner;
  }
  /// Takes a reference of its own to an object the caller only lends (an event's argument).
  static ComPtr retain(T* pointer) {
    if (pointer != nullptr) {
      pointer->AddRef();
    }
    return adopt(pointer);
  }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  T& operator*() const { return *pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  /// For out-parameters: releases what is held and returns the slot for the new reference.
  T** put() {
    reset();
    return &pointer_;
  }

  void reset() {
    if (pointer_ != nullptr) {
      std::exchange(pointer_, nullptr)->Release();
    }
  }

  /// The object's interface `U` (whose IID is `iid`), or an empty pointer when it has none.
  template <class U>
  ComPtr<U> query(const IID& iid) const {
    ComPtr<U> other;
    if (pointer_ != nullptr) {
      void* out = nullptr;
      if (SUCCEEDED(pointer_->QueryInterface(iid, &out))) {
        *other.put() = static_cast<U*>(out);
      }
    }
    return other;
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace shell::win32
