// A small result type shaped like std::expected. GCC 12 ships <expected> only in C++23 mode and
// clang 14 (used for fuzzing) cannot compile libstdc++ 12's copy, so we carry our own.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace result {

/// The error half of a Result, wrapped so that Result<E, E> stays unambiguous.
template <class E>
struct Failure {
  // A constructor, not an aggregate: code writes result::Failure(error), and clang 14, which builds
  // the fuzz targets, has no parenthesised aggregate initialisation.
  explicit Failure(E failure) : error(std::move(failure)) {}

  E error;
};

template <class E>
Failure(E) -> Failure<E>;

/// Either a value of type T or an error of type E. Never throws; reading the wrong half is a bug
/// caught by an assertion in debug builds.
template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class G>
  requires std::is_constructible_v<E, G> Result(Failure<G> failure)
      : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    assert(has_value());
    return *std::get_if<0>(&state_);
  }
  const T& value() const& {
    assert(has_value());
    return *std::get_if<0>(&state_);
  }
  T&& value() && {
    assert(has_value());
    return std::move(*std::get_if<0>(&state_));
  }
  const E& error() const {
    assert(!has_value());
    return *std::get_if<1>(&state_);
  }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> state_;
};

/// A Result that carries no value, only success or an error.
template <class E>
class [[nodiscard]] Status {
 public:
  Status() = default;
  template <class G>
  requires std::is_constructible_v<E, G> Status(Failure<G> failure)
      : error_(std::move(failure.error)), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return !failed_; }
  const E& error() const {
    assert(failed_);
    return error_;
  }

 private:
  E error_{};
  bool failed_ = false;
};

}  // namespace result
