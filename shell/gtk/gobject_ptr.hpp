// Owners for what the GTK back end holds: GObject references, GLib values that are not GObjects,
// and GErrors.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace shell::gtk {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  /// Takes over a reference the caller owns (a "transfer full" return value).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  /// Takes a reference of its own ("transfer none").
  static GObjectPtr retain(T* object) {
    if (object != nullptr) {
      g_object_ref(object);
    }
    return GObjectPtr(object);
  }

  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    GObjectPtr(std::move(other)).swap(*this);
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() {
    if (object_ != nullptr) {
      g_object_unref(object_);
    }
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void swap(GObjectPtr& other) noexcept { std::swap(object_, other.object_); }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

/// Calls `release` on what a GLibPtr owns.
template <auto release>
struct Releaser {
  template <class T>
  void operator()(T* value) const {
    release(value);
  }
};

/// Owns a GLib value that is not a GObject and releases it with `release` (g_bytes_unref,
/// webkit_user_script_unref, g_free, ...).
template <class T, auto release>
using GLibPtr = std::unique_ptr<T, Releaser<release>>;

/// Frees a GError when it goes.
class GErrorPtr {
 public:
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  ~GErrorPtr() { g_clear_error(&error_); }
  GError** out() { return &error_; }
  GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

/// A C callback in the form g_signal_connect wants.
template <class Function>
GCallback signal_callback(Function* function) {
  return reinterpret_cast<GCallback>(function);
}

}  // namespace shell::gtk
